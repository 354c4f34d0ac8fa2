// The layout input of --from: a file or standard input, in either of the two forms it may take.
#pragma once

#include "layout_script.h"

#include <string>

namespace quarn_write {

// A JSON document when the text's first character other than white space is "{", else an sfdisk dump.
LayoutScript parseLayoutText(const std::string& text);

// The text of path, or of standard input for "-", at most kMaxInputBytes; throws tavo::CError when it cannot be
// read or is larger.
std::string readLayoutText(const std::string& path);

}  // namespace quarn_write
