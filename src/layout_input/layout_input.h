// The layout text that quarn-write --from and the C interface take, in either of the two forms it may take.
#pragma once

#include "layout_script.h"

#include <string>

namespace quarn::layout_input {

// A JSON document when the text's first character other than white space is "{", else an sfdisk dump. Throws
// tavo::CError when the text is empty or larger than kMaxInputBytes.
LayoutScript parseLayoutText(const std::string& text);

}  // namespace quarn::layout_input
