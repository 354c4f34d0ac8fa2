// A write refused for what it would do rather than for a failure: the layout's findings, or a busy target.
#pragma once

#include <stdexcept>
#include <string>

namespace quarn_write {

class Refusal : public std::runtime_error {
 public:
  explicit Refusal(const std::string& why) : std::runtime_error(why) {}
};

}  // namespace quarn_write
