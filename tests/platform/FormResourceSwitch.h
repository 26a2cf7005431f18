#pragma once

#include "platform/Forms.h"

namespace testing_support {

// RequireDerivedFormResource is the program's global: a test that sets it leaves it as it found
// it.
class RequireDerivedFormResourceSetTo {
 public:
  explicit RequireDerivedFormResourceSetTo(bool on) { RequireDerivedFormResource = on; }
  ~RequireDerivedFormResourceSetTo() { RequireDerivedFormResource = saved_; }
  RequireDerivedFormResourceSetTo(const RequireDerivedFormResourceSetTo&) = delete;
  RequireDerivedFormResourceSetTo& operator=(const RequireDerivedFormResourceSetTo&) = delete;

 private:
  bool saved_ = RequireDerivedFormResource;
};

}  // namespace testing_support
