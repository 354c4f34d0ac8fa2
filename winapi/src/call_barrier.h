// The barrier at every exported call and every backend operation called as one: no exception leaves one, since
// callers treat them as C-style system calls. And the one way a call reports its failure.
#pragma once

#include <winapi/winapi.h>

#include <new>

namespace quarn_winapi {
namespace detail {

// Runs body, which gives a system error code, and returns that code; when it throws, ERROR_NOT_ENOUGH_MEMORY for
// exhausted memory and ERROR_GEN_FAILURE for anything else.
template <class Body>
DWORD errorCodeWithoutThrowing(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

// Runs body and returns its result; when it throws, sets the last error as above and returns failure.
template <class Result, class Body>
Result callWithoutThrowing(Result failure, Body body) noexcept {
  Result result = failure;
  const DWORD error = errorCodeWithoutThrowing([&] {
    result = body();
    return ERROR_SUCCESS;
  });
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
  }
  return result;
}

// Sets the last error and gives the call's failure value.
template <class Result>
Result failWith(Result failure, DWORD errorCode) {
  SetLastError(errorCode);
  return failure;
}

inline BOOL fail(DWORD errorCode) { return failWith(FALSE, errorCode); }

}  // namespace detail
}  // namespace quarn_winapi
