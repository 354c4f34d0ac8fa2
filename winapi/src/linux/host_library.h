// A library of the host opened on first use, and the functions looked up in it by name.
#pragma once

#include <winapi/winapi.h>

#include <dlfcn.h>

namespace quarn_winapi {
namespace host {

// The library of that SONAME, opened for good (never closed, so looked-up functions stay valid); null when the
// host has none.
inline void* openHostLibrary(const char* soname) { return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// Sets function to the library's function of that name; false when the library exports none.
template <typename Function>
bool lookUpFunction(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

}  // namespace host
}  // namespace quarn_winapi
