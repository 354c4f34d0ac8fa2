// The arguments as main receives them: the system passes the bytes the caller gave, UTF-8 by convention.
#include "process_arguments.h"

namespace quarn_inspect {

std::vector<std::string> processArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace quarn_inspect
