// The JSON document that quarn-inspect --json prints, read into a layout script.
#pragma once

#include "layout_script.h"

#include <string>

namespace quarn::layout_input {

// The document's default table: its disk identifier, its partitions with their entry numbers and, for a GPT, the
// header's shape where the document has one; a GPT's MBR table, where the document lists one, as a hybrid MBR.
// Refused with tavo::CError: a document without a default table, and one of the raw reader whose MBR holds an
// extended partition, since the raw reader lists no logical partitions (the system's reader, --os, does).
LayoutScript parseLayoutDocument(const std::string& text);

}  // namespace quarn::layout_input
