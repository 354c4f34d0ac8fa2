// The C interface over the document makers. Nothing thrown crosses it: each call turns every failure into its
// return code and message.
#include <quarn/quarn_c.h>
#include <quarn/version.h>

#include "documents/disk_reading.h"
#include "documents/layout_documents.h"

#include <tavo/errors.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <string>

namespace {

constexpr unsigned kReadFlags = QUARN_READ_OS | QUARN_READ_NO_PROBE;

// A copy the caller frees with quarn_free, or null when memory runs out.
char* handedOut(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) {
    std::memcpy(copy, text.c_str(), text.size() + 1);
  }
  return copy;
}

int failed(int code, const std::string& message, char** error) {
  if (error != nullptr) {
    *error = handedOut(message);
  }
  return code;
}

// The system's error code where the error carries one that a C int holds.
int codeOf(const tavo::CError& error) {
  std::int64_t code = error.getCode();
  return code > 0 && code <= std::numeric_limits<int>::max() ? static_cast<int>(code) : QUARN_ERROR_FAILED;
}

// Runs make, which returns the text to hand out through result, and turns whatever it throws into a code and a
// message.
template <typename Make>
int handOut(Make make, char** result, char** error) {
  try {
    char* text = handedOut(make());
    if (text == nullptr) {
      return failed(QUARN_ERROR_NO_MEMORY, "out of memory", error);
    }
    *result = text;
    return QUARN_OK;
  } catch (const tavo::CError& thrown) {
    return failed(codeOf(thrown), thrown.toString().toUTF8(), error);
  } catch (const std::bad_alloc&) {
    return failed(QUARN_ERROR_NO_MEMORY, "out of memory", error);
  } catch (const std::exception& thrown) {
    return failed(QUARN_ERROR_FAILED, thrown.what(), error);
  } catch (...) {
    return failed(QUARN_ERROR_FAILED, "unknown error", error);
  }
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

void quarn_free(void* p) {
  std::free(p);
}

}  // extern "C"
