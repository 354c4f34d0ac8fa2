// A write refused for what it would do rather than for a failure: the layout's findings, or a busy target.
#pragma once

#include <quarn/layout_check.h>

#include <stdexcept>
#include <string>

namespace quarn::layout_input {

class Refusal : public std::runtime_error {
 public:
  explicit Refusal(const std::string& why, tavo::P<quarn::LayoutFindings> refusingFindings = {})
      : std::runtime_error(why), findings(refusingFindings) {}

  // The findings that refuse the write, where findings do; empty otherwise.
  tavo::P<quarn::LayoutFindings> findings;
};

}  // namespace quarn::layout_input
