#pragma once

#include <stdexcept>
#include <string>

// The one error type of the system: it carries the (Portuguese) message. A layer that
// passes an error on raises a new Exception with its own prefix and the inner message.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& pMessage);

  const std::string& Message() const { return FMessage; }

private:
  std::string FMessage;
};

// Carriage return, the line break of the system's messages.
inline constexpr const char* CR = "\r";
