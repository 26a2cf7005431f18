#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// Names each case of a table by its `name` member.
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& each) const {
    return each.param.name;
  }
};

}  // namespace testing_support
