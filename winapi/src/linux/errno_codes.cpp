// errno values as the Win32 codes a Windows caller expects for the same failure.
#include "linux/errno_codes.h"

#include "host_errno.h"

#include <cerrno>

namespace quarn_winapi {
namespace host {

namespace {

DWORD codeOfErrno(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
    // The node of a device that is not there.
    case ENXIO:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    // Windows refuses to open a directory as a file with this code.
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EBUSY:
      return ERROR_BUSY;
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EIO:
      return ERROR_IO_DEVICE;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP:
      return ERROR_CANT_RESOLVE_FILENAME;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EFBIG:
      return ERROR_FILE_TOO_LARGE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    // A device without its medium, or one whose driver cannot serve it now.
    case ENOMEDIUM:
    case ENODEV:
      return ERROR_NOT_READY;
    case EAGAIN:
      return ERROR_RETRY;
    case EINTR:
    case ECANCELED:
      return ERROR_OPERATION_ABORTED;
    case ETIMEDOUT:
      return ERROR_SEM_TIMEOUT;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ESPIPE:
      return ERROR_SEEK;
    case ERANGE:
      return ERROR_INSUFFICIENT_BUFFER;
    case ENOSYS:
      return ERROR_CALL_NOT_IMPLEMENTED;
    case ENOTTY:
    case EOPNOTSUPP:
      return ERROR_NOT_SUPPORTED;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace

DWORD win32ErrorFromErrno(int errnoValue) { return detail::noteHostErrno(codeOfErrno(errnoValue), errnoValue); }

}  // namespace host
}  // namespace quarn_winapi
