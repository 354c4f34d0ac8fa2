// Running a program as a child of the bench and waiting for it.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Runs argv and returns its wait status; its standard output goes to output, or to /dev/null without one, and
// then its standard error too: the findings a program prints on a damaged image are no news to the bench. Its
// standard input is the file input names, when it names one.
int runChild(std::vector<std::string> argv, std::string* output, const std::string& input = {});

}  // namespace bench
