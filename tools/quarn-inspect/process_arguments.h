// The tool's command line as UTF-8 text, whatever encoding the system hands it over in.
#pragma once

#include <string>
#include <vector>

namespace quarn_inspect {

// The process's arguments, program name first, in UTF-8. argc and argv are main's; where the system keeps the
// command line in UTF-16, it is read from there instead, since argv holds it in a narrower code page.
std::vector<std::string> processArguments(int argc, char** argv);

// processArguments with the argc and argv a command-line parser takes over them.
class Utf8CommandLine {
 public:
  Utf8CommandLine(int argc, char** argv) : arguments_(processArguments(argc, argv)) {
    for (std::string& argument : arguments_) {
      pointers_.push_back(argument.data());
    }
  }
  Utf8CommandLine(const Utf8CommandLine&) = delete;
  Utf8CommandLine& operator=(const Utf8CommandLine&) = delete;

  int argc() const { return static_cast<int>(pointers_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> pointers_;  // into arguments_, which never changes after construction
};

}  // namespace quarn_inspect
