// A GPT entry's attribute bits as the tool shows them.
#pragma once

#include <quarn/partitions.h>

#include <string>
#include <vector>

namespace quarn::documents {

// Each attribute bit set, lowest first, by the library's name where it has one, else as "GUID:n", the spelling
// of the partitioning tools' attribute lists.
std::vector<std::string> gptAttributeList(const quarn::CGPTPartition& gpt);

}  // namespace quarn::documents
