#pragma once

#include <memory>

#include "platform/Application.h"

// Starts the window system and makes the program's application object, `Application`, which
// lives as long as this object.
class Platform {
 public:
  Platform(int argc, char* argv[]);
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};
