// The tool's command line as UTF-8 text, whatever encoding the system hands it over in.
#pragma once

#include <string>
#include <vector>

namespace quarn_inspect {

// The process's arguments, program name first, in UTF-8. argc and argv are main's; where the system keeps the
// command line in UTF-16, it is read from there instead, since argv holds it in a narrower code page.
std::vector<std::string> processArguments(int argc, char** argv);

}  // namespace quarn_inspect
