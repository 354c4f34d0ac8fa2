// The layout input of --from: a file or standard input.
#pragma once

#include <string>

namespace quarn_write {

// The text of path, or of standard input for "-", at most quarn::layout_input::kMaxInputBytes; throws
// tavo::CError when it cannot be read or is larger.
std::string readLayoutText(const std::string& path);

}  // namespace quarn_write
