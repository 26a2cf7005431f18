#pragma once

#include <stdexcept>
#include <string>

// The base of every error the components raise; the application reports its message to the user.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The window system refused a resource, such as a timer.
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

// A call of the operating system failed; the message is the system's own.
class EOSError : public Exception {
 public:
  using Exception::Exception;
};

// A window class's layout is missing.
class EResNotFound : public Exception {
 public:
  using Exception::Exception;
};

// A layout names a class, property, component or handler that does not exist, or is malformed.
class EFormLoadError : public Exception {
 public:
  using Exception::Exception;
};
