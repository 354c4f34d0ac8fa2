// The C interface over the document makers. Nothing thrown crosses it: each call turns every failure into its
// return code and message.
#include <quarn/quarn_c.h>
#include <quarn/version.h>

#include "documents/disk_reading.h"
#include "documents/findings_text.h"
#include "documents/layout_documents.h"
#include "layout_input/layout_change.h"
#include "layout_input/refusal.h"

#include <tavo/errors.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <string>

namespace {

constexpr unsigned kReadFlags = QUARN_READ_OS | QUARN_READ_NO_PROBE;
constexpr unsigned kWriteFlags = QUARN_WRITE_DRY_RUN | QUARN_WRITE_NEW_GUIDS | QUARN_WRITE_FORCE;

// A copy the caller frees with quarn_free, or null when memory runs out; it allocates nothing else, so that a
// failure can be handed out even when memory ran out.
char* handedOut(const char* text, std::size_t size) {
  char* copy = static_cast<char*>(std::malloc(size + 1));
  if (copy != nullptr) {
    std::memcpy(copy, text, size);
    copy[size] = '\0';
  }
  return copy;
}

char* handedOut(const std::string& text) {
  return handedOut(text.data(), text.size());
}

int failed(int code, const char* message, char** error) {
  if (error != nullptr) {
    *error = handedOut(message, std::strlen(message));
  }
  return code;
}

// The system's error code where the error carries one that a C int holds.
int codeOf(const tavo::CError& error) {
  std::int64_t code = error.getCode();
  return code > 0 && code <= std::numeric_limits<int>::max() ? static_cast<int>(code) : QUARN_ERROR_FAILED;
}

// A library error's code and text; where the text cannot be made, the code with the bare fact.
int failedWith(const tavo::CError& thrown, char** error) {
  int code = codeOf(thrown);
  try {
    std::string text = thrown.toString().toUTF8();
    return failed(code, text.c_str(), error);
  } catch (...) {
    return failed(code, "out of memory", error);
  }
}

// A refusal as quarn-write prints it: the line of each finding that refuses the write, then why it is refused.
int refused(const quarn::layout_input::Refusal& refusal, char** error) {
  try {
    std::string text;
    for (std::size_t i = 0; refusal.findings && i < refusal.findings->getCount(); ++i) {
      text += quarn::documents::findingLine(*(*refusal.findings)[i]) + '\n';
    }
    text += refusal.what();
    return failed(QUARN_ERROR_REFUSED, text.c_str(), error);
  } catch (...) {
    return failed(QUARN_ERROR_REFUSED, refusal.what(), error);
  }
}

// Runs run, which returns a code, and turns whatever it throws into a code and a message.
template <typename Run>
int guarded(Run run, char** error) {
  try {
    return run();
  } catch (const quarn::layout_input::Refusal& refusal) {
    return refused(refusal, error);
  } catch (const tavo::CError& thrown) {
    return failedWith(thrown, error);
  } catch (const std::bad_alloc&) {
    return failed(QUARN_ERROR_NO_MEMORY, "out of memory", error);
  } catch (const std::exception& thrown) {
    return failed(QUARN_ERROR_FAILED, thrown.what(), error);
  } catch (...) {
    return failed(QUARN_ERROR_FAILED, "unknown error", error);
  }
}

// Runs make, which returns the text to hand out through result.
template <typename Make>
int handOut(Make make, char** result, char** error) {
  return guarded(
      [&]() {
        char* text = handedOut(make());
        if (text == nullptr) {
          return failed(QUARN_ERROR_NO_MEMORY, "out of memory", error);
        }
        *result = text;
        return QUARN_OK;
      },
      error);
}

std::string layoutDocumentOf(const std::string& path, unsigned flags) {
  bool probe = (flags & QUARN_READ_NO_PROBE) == 0;
  quarn::documents::DiskReading reading =
      (flags & QUARN_READ_OS) != 0
          ? quarn::documents::readDiskFromSystem(path, probe, quarn::documents::mountedVolumes)
          : quarn::documents::readDiskRaw(path, 0, probe);
  return quarn::documents::layoutDocument(path, reading);
}

}  // namespace

extern "C" {

const char* quarn_version(void) {
  return QUARN_VERSION_STRING;
}

int quarn_read_layout_json(const char* path, unsigned flags, char** json, char** error) {
  if (path == nullptr || json == nullptr || (flags & ~kReadFlags) != 0) {
    return failed(QUARN_ERROR_ARGUMENT, "quarn_read_layout_json: a null path or result, or an unknown flag", error);
  }
  return handOut([&]() { return layoutDocumentOf(path, flags); }, json, error);
}

int quarn_check_layout_json(const char* path, unsigned flags, char** json, char** error) {
  if (path == nullptr || json == nullptr || flags != 0) {
    return failed(QUARN_ERROR_ARGUMENT, "quarn_check_layout_json: a null path or result, or an unknown flag", error);
  }
  return handOut([&]() { return quarn::documents::checkLayout(path, 0).document; }, json, error);
}

int quarn_write_layout_json(const char* target, const char* layout, unsigned flags, char** error) {
  if (target == nullptr || layout == nullptr || (flags & ~kWriteFlags) != 0) {
    return failed(QUARN_ERROR_ARGUMENT, "quarn_write_layout_json: a null target or layout, or an unknown flag", error);
  }
  quarn::layout_input::LayoutWrite how;
  how.dryRun = (flags & QUARN_WRITE_DRY_RUN) != 0;
  how.newGUIDs = (flags & QUARN_WRITE_NEW_GUIDS) != 0;
  how.force = (flags & QUARN_WRITE_FORCE) != 0;
  return guarded(
      [&]() {
        quarn::layout_input::writeLayoutText(target, layout, how);
        return QUARN_OK;
      },
      error);
}

void quarn_free(void* p) {
  std::free(p);
}

}  // extern "C"
