#pragma once

#include <stdexcept>
#include <string>

namespace vantorel {

// The renderer's error: one sentence meant for the user, shown as it stands.
class GpuFailure : public std::runtime_error {
public:
  explicit GpuFailure(const std::string& message) : std::runtime_error(message) {}

  std::string message() const { return what(); }
};

} // namespace vantorel
