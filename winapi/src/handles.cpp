// The handle table, the thread's last error, and the file calls: each handle's position, access and alignment
// rules are kept here; the device behind it comes from a simulated disk registered under the path, else the host.
#include "call_barrier.h"
#include "device.h"
#include "handle_table.h"
#include "host_errno.h"

#include <winapi/winapi.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

namespace {

using quarn_winapi::detail::Device;
using quarn_winapi::detail::fail;
using quarn_winapi::detail::HandleTable;

// The latest errno the backend turned into a code on this thread, until a last error is set.
struct NotedHostErrno {
  DWORD code;
  int value;
};

// The thread's errors, in one thread-local object whose address a call looks up once: in a shared library every
// lookup of a thread-local is a call into the dynamic loader.
struct ThreadErrors {
  DWORD lastError = ERROR_SUCCESS;
  // The host's errno behind lastError, or 0.
  int lastHostErrno = 0;
  NotedHostErrno noted{ERROR_SUCCESS, 0};
};
thread_local ThreadErrors threadErrors;

struct OpenHandle {
  OpenHandle(std::unique_ptr<Device> openedDevice, DWORD desiredAccess, DWORD granule)
      : device(std::move(openedDevice)), access(desiredAccess), unbufferedGranule(granule) {}

  const std::unique_ptr<Device> device;
  const DWORD access;
  // The sector size an unbuffered handle's transfers keep to; 0 for a buffered handle.
  const DWORD unbufferedGranule;
  std::mutex positionMutex;
  std::uint64_t position = 0;
};

// Handles are multiples of 4 from 0x100, as on Windows: never 0 and never INVALID_HANDLE_VALUE. A handle in use
// by one thread stays alive while another closes it. Never destroyed, so that handles closed while the process
// ends still find it.
HandleTable<OpenHandle>& handleTable() {
  static HandleTable<OpenHandle>* table = new HandleTable<OpenHandle>(0x100);
  return *table;
}

bool keepsToGranule(const OpenHandle& handle, std::uint64_t offset, const void* buffer, DWORD size) {
  DWORD granule = handle.unbufferedGranule;
  if (granule <= 1) {
    return true;
  }
  return offset % granule == 0 && size % granule == 0 && reinterpret_cast<std::uintptr_t>(buffer) % granule == 0;
}

// Where an OVERLAPPED places a transfer.
std::uint64_t offsetOf(const OVERLAPPED& place) {
  return std::uint64_t{place.OffsetHigh} << 32 | place.Offset;
}

// The checks ReadFile and WriteFile share; ERROR_SUCCESS when the transfer may go ahead.
DWORD checkTransfer(const OpenHandle* handle, DWORD neededAccess, const void* buffer, DWORD size,
                    const void* countOut, const OVERLAPPED* overlapped) {
  if (handle == nullptr) {
    return ERROR_INVALID_HANDLE;
  }
  // Without an event to signal, a transfer can only be placed, never left running.
  if (overlapped != nullptr && overlapped->hEvent != nullptr) {
    return ERROR_NOT_SUPPORTED;
  }
  // Positions stay within LONGLONG: a larger offset is a negative one, which SetFilePointerEx refuses as well.
  constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max());
  if (overlapped != nullptr && offsetOf(*overlapped) > kMaxOffset) {
    return ERROR_NEGATIVE_SEEK;
  }
  if (countOut == nullptr || (buffer == nullptr && size != 0)) {
    return ERROR_INVALID_PARAMETER;
  }
  if ((handle->access & neededAccess) == 0) {
    return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

// The access a control code demands of the handle: its access bits, as CTL_CODE packs them (bit 14 read, bit 15
// write).
DWORD accessNeededBy(DWORD ioControlCode) {
  DWORD bits = (ioControlCode >> 14) & 3u;
  return ((bits & 1u) != 0 ? GENERIC_READ : 0) | ((bits & 2u) != 0 ? GENERIC_WRITE : 0);
}

bool isValidDisposition(DWORD disposition) { return disposition >= CREATE_NEW && disposition <= TRUNCATE_EXISTING; }

// A read or a write at the handle's position, or at the offset an OVERLAPPED gives: the checks both share, then
// transfer(open, offset, done) moves the bytes. The handle's position ends after them either way, so that a placed
// transfer costs one lookup of the handle where a move and a transfer cost two.
template <class Transfer>
BOOL transferAtPosition(HANDLE handle, DWORD access, const void* buffer, DWORD byteCount, LPDWORD bytesDone,
                        LPOVERLAPPED overlapped, Transfer transfer) {
  if (bytesDone != nullptr) {
    *bytesDone = 0;
  }
  std::shared_ptr<OpenHandle> open = handleTable().find(handle);
  DWORD error = checkTransfer(open.get(), access, buffer, byteCount, bytesDone, overlapped);
  if (error != ERROR_SUCCESS) {
    return fail(error);
  }
  std::lock_guard<std::mutex> lock(open->positionMutex);
  std::uint64_t offset = overlapped != nullptr ? offsetOf(*overlapped) : open->position;
  if (!keepsToGranule(*open, offset, buffer, byteCount)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  DWORD done = 0;
  error = transfer(*open, offset, done);
  if (error != ERROR_SUCCESS) {
    return fail(error);
  }
  open->position = offset + done;
  *bytesDone = done;
  if (overlapped != nullptr) {
    overlapped->Internal = 0;
    overlapped->InternalHigh = done;
  }
  return TRUE;
}

HANDLE openFile(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition,
                DWORD flagsAndAttributes) {
  if (fileName == nullptr || !isValidDisposition(creationDisposition) ||
      (creationDisposition == TRUNCATE_EXISTING && (desiredAccess & GENERIC_WRITE) == 0)) {
    fail(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  WideString path(fileName);
  if (path.empty()) {
    fail(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  quarn_winapi::detail::OpenRequest request{desiredAccess, shareMode, creationDisposition, flagsAndAttributes};
  std::unique_ptr<Device> device;
  DWORD error = ERROR_SUCCESS;
  if (!quarn_winapi::detail::openSimulatedDevice(path, request, device, error)) {
    error = quarn_winapi::detail::openHostDevice(path, request, device);
  }
  if (error != ERROR_SUCCESS) {
    fail(error);
    return INVALID_HANDLE_VALUE;
  }
  DWORD granule = (flagsAndAttributes & FILE_FLAG_NO_BUFFERING) != 0 ? device->getTransferGranule() : 0;
  // Should the table fail to take the handle, the device is closed on the way out.
  return handleTable().add(std::make_shared<OpenHandle>(std::move(device), desiredAccess, granule));
}

BOOL movePosition(HANDLE handle, LARGE_INTEGER distanceToMove, PLARGE_INTEGER newFilePointer, DWORD moveMethod) {
  std::shared_ptr<OpenHandle> open = handleTable().find(handle);
  if (!open) {
    return fail(ERROR_INVALID_HANDLE);
  }
  std::lock_guard<std::mutex> lock(open->positionMutex);
  std::uint64_t base = 0;
  if (moveMethod == FILE_CURRENT) {
    base = open->position;
  } else if (moveMethod == FILE_END) {
    DWORD error = open->device->getSize(base);
    if (error != ERROR_SUCCESS) {
      return fail(error);
    }
  } else if (moveMethod != FILE_BEGIN) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  // Positions stay within LONGLONG; the base always is, so only the sum can leave it.
  constexpr LONGLONG kMaxPosition = std::numeric_limits<LONGLONG>::max();
  LONGLONG from = static_cast<LONGLONG>(base);
  LONGLONG distance = distanceToMove.QuadPart;
  if (distance > 0 && from > kMaxPosition - distance) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  LONGLONG target = from + distance;
  if (target < 0) {
    return fail(ERROR_NEGATIVE_SEEK);
  }
  open->position = static_cast<std::uint64_t>(target);
  if (newFilePointer != nullptr) {
    newFilePointer->QuadPart = target;
  }
  return TRUE;
}

BOOL controlDevice(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                   DWORD outBufferSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped) {
  std::shared_ptr<OpenHandle> open = handleTable().find(device);
  if (!open) {
    return fail(ERROR_INVALID_HANDLE);
  }
  if (overlapped != nullptr) {
    return fail(ERROR_NOT_SUPPORTED);
  }
  if (bytesReturned == nullptr) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  *bytesReturned = 0;
  DWORD neededAccess = accessNeededBy(ioControlCode);
  if ((open->access & neededAccess) != neededAccess) {
    return fail(ERROR_ACCESS_DENIED);
  }
  DWORD error = open->device->control(ioControlCode, inBuffer, inBufferSize, outBuffer, outBufferSize,
                                      *bytesReturned);
  return error == ERROR_SUCCESS ? TRUE : fail(error);
}

}  // namespace

namespace quarn_winapi {

using detail::callWithoutThrowing;

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES /*securityAttributes*/, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
  return callWithoutThrowing(INVALID_HANDLE_VALUE, [&] {
    return openFile(fileName, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
  });
}

BOOL CloseHandle(HANDLE handle) {
  return callWithoutThrowing(FALSE, [&] { return handleTable().remove(handle) ? TRUE : fail(ERROR_INVALID_HANDLE); });
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  return callWithoutThrowing(FALSE, [&] {
    return transferAtPosition(handle, GENERIC_READ, buffer, bytesToRead, bytesRead, overlapped,
                              [&](OpenHandle& open, std::uint64_t offset, DWORD& done) {
                                return open.device->readAt(offset, buffer, bytesToRead, done);
                              });
  });
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped) {
  return callWithoutThrowing(FALSE, [&] {
    return transferAtPosition(handle, GENERIC_WRITE, buffer, bytesToWrite, bytesWritten, overlapped,
                              [&](OpenHandle& open, std::uint64_t offset, DWORD& done) {
                                return open.device->writeAt(offset, buffer, bytesToWrite, done);
                              });
  });
}

BOOL FlushFileBuffers(HANDLE handle) {
  return callWithoutThrowing(FALSE, [&] {
    std::shared_ptr<OpenHandle> open = handleTable().find(handle);
    if (!open) {
      return fail(ERROR_INVALID_HANDLE);
    }
    if ((open->access & GENERIC_WRITE) == 0) {
      return fail(ERROR_ACCESS_DENIED);
    }
    DWORD error = open->device->flush();
    return error == ERROR_SUCCESS ? TRUE : fail(error);
  });
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distanceToMove, PLARGE_INTEGER newFilePointer,
                      DWORD moveMethod) {
  return callWithoutThrowing(FALSE,
                             [&] { return movePosition(handle, distanceToMove, newFilePointer, moveMethod); });
}

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                     DWORD outBufferSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped) {
  return callWithoutThrowing(FALSE, [&] {
    return controlDevice(device, ioControlCode, inBuffer, inBufferSize, outBuffer, outBufferSize, bytesReturned,
                         overlapped);
  });
}

DWORD GetLastError(void) { return threadErrors.lastError; }

void SetLastError(DWORD errorCode) {
  ThreadErrors& errors = threadErrors;
  errors.lastError = errorCode;
  errors.lastHostErrno = errors.noted.code == errorCode ? errors.noted.value : 0;
  errors.noted = NotedHostErrno{ERROR_SUCCESS, 0};
}

int GetLastHostErrno(void) { return threadErrors.lastHostErrno; }

namespace detail {

DWORD noteHostErrno(DWORD code, int errnoValue) {
  threadErrors.noted = NotedHostErrno{code, errnoValue};
  return code;
}

}  // namespace detail

}  // namespace quarn_winapi
