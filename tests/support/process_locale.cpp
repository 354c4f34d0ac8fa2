// ScopedProcessLocale: the process locale for a test's lifetime, compiled on the spot when not installed.
#include "support/process_locale.h"

#include "support/host_shell.h"

#include <clocale>
#include <cstdlib>

namespace quarn_test {

// Switches the whole process to a named locale and undoes that on destruction. The constructor
// saves the current locale and LOCPATH before changing either, then tries the name as installed.
// Only if that fails does it compile the locale with localedef, point LOCPATH at the result and
// try again. Failures are kept as text, not thrown. Both settings are process-wide, so objects
// that overlap must be destroyed in reverse order of creation.
ScopedProcessLocale::ScopedProcessLocale(const std::string& name) {
  const char* current = std::setlocale(LC_ALL, nullptr);
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  previousLocale = current != nullptr ? current : "C";
  const char* localePath = std::getenv("LOCPATH");
  hadLocalePath = localePath != nullptr;
  previousLocalePath = hadLocalePath ? localePath : "";
  if (trySet(name)) {
    return;
  }
  if (!hasTool("localedef")) {
    failure = "the locale " + name + " is not installed, and localedef is not there to make it";
    return;
  }
  // "tr_TR.UTF-8" is compiled from the sources tr_TR and UTF-8.
  const std::string::size_type dot = name.find('.');
  const std::string source = name.substr(0, dot);
  const std::string charmap = dot == std::string::npos ? "UTF-8" : name.substr(dot + 1);
  compiled.reset(new TempDirectory());
  CommandResult made = runCommandResult("localedef -i '" + source + "' -f '" + charmap + "' '" +
                                        compiled->getFilePath(name) + "' 2>&1");
  if (made.exitCode != 0) {
    failure = "the locale " + name + " is not installed, and localedef cannot make it (the locales package "
              "holds its sources): " + made.output;
    return;
  }
  setEnvironmentVariable("LOCPATH", compiled->getPath());
  if (!trySet(name)) {
    failure = "the locale " + name + " that localedef made cannot be set";
  }
}

ScopedProcessLocale::~ScopedProcessLocale() {
  // LOCPATH goes back first, so that setlocale looks the previous locale up under the path that
  // was in force when it was saved.
  if (hadLocalePath) {
    setEnvironmentVariable("LOCPATH", previousLocalePath);
  } else {
    unsetEnvironmentVariable("LOCPATH");
  }
  std::setlocale(LC_ALL, previousLocale.c_str());
}

bool ScopedProcessLocale::isSet() const { return set; }

const std::string& ScopedProcessLocale::getFailure() const { return failure; }

bool ScopedProcessLocale::trySet(const std::string& name) {
  set = std::setlocale(LC_ALL, name.c_str()) != nullptr;
  return set;
}

}  // namespace quarn_test
