// Links the program without its layouts: no window class has one.

#include "platform/Application.h"

const FormResources& ProgramFormResources() {
  static const FormResources none;
  return none;
}
