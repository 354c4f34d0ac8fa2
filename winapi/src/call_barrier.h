// The barrier at every exported call: no exception leaves one, since callers treat them as C-style system calls.
#pragma once

#include <winapi/winapi.h>

#include <new>

namespace quarn_winapi {
namespace detail {

// Runs body and returns its result; when it throws, sets the last error (ERROR_NOT_ENOUGH_MEMORY for exhausted
// memory, ERROR_GEN_FAILURE for anything else) and returns failure.
template <class Result, class Body>
Result callWithoutThrowing(Result failure, Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    SetLastError(ERROR_GEN_FAILURE);
  }
  return failure;
}

}  // namespace detail
}  // namespace quarn_winapi
