// A process locale set for the lifetime of an object, built from the system's locale sources when it is not
// installed, so that tests can show text handling that depends on the locale.
#pragma once

#include "support/tool_image.h"

#include <memory>
#include <string>

namespace quarn_test {

// Sets the whole process locale to name (such as "tr_TR.UTF-8") and puts the previous one back when destroyed.
// A locale the system lacks is compiled with localedef into a temporary directory that LOCPATH names meanwhile.
class ScopedProcessLocale {
 public:
  explicit ScopedProcessLocale(const std::string& name);
  ~ScopedProcessLocale();
  ScopedProcessLocale(const ScopedProcessLocale&) = delete;
  ScopedProcessLocale& operator=(const ScopedProcessLocale&) = delete;

  // Whether the locale is in effect; otherwise getFailure says why not.
  bool isSet() const;
  const std::string& getFailure() const;

 private:
  bool trySet(const std::string& name);

  std::string previousLocale;
  bool hadLocalePath = false;
  std::string previousLocalePath;
  std::unique_ptr<TempDirectory> compiled;
  bool set = false;
  std::string failure;
};

}  // namespace quarn_test

// Skips the current test unless the locale is in effect.
#define QUARN_REQUIRE_LOCALE(scopedLocale)                     \
  do {                                                         \
    if (!(scopedLocale).isSet()) {                             \
      GTEST_SKIP() << (scopedLocale).getFailure();             \
    }                                                          \
  } while (0)
