// The Win32 calls, types and control codes that tavo and quarn use, and nothing more.
//
// On Windows this is the system's own <windows.h> and <winioctl.h>. Elsewhere the declarations below stand in
// for them: the same names, sizes and field offsets as on x86-64 Windows, with WCHAR a 16-bit char16_t, so that a
// buffer filled by DeviceIoControl means the same bytes on every platform. The calls are answered by the host's
// files and block devices, or by simulated devices that a process registers (winapi/sim.h); a registered path
// takes precedence over the host.
//
// Host paths. CreateFileW takes a plain host path ("/dev/sdb", "disk.img") or "\\.\PhysicalDriveN" (any case),
// which names the host's whole disk with device number major:minor where N = major * 1048576 + minor (the
// kernel's own packing of a device number, 20 bits of minor): sda (8:0) is \\.\PhysicalDrive8388608, loop3 (7:3)
// is \\.\PhysicalDrive7340035. The number stays the same while the disk is attached, whatever else comes and
// goes, and gives the device back without a lookup table. Whole disks only: a partition, or a loop device with no
// backing file, is not a physical drive (ERROR_FILE_NOT_FOUND).
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else

#include <cstddef>
#include <cstdint>

#if defined(WINAPI_BUILDING)
#define WINAPI_EXPORT __attribute__((visibility("default")))
#else
#define WINAPI_EXPORT
#endif

typedef void* HANDLE;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef int BOOL;
typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef DWORD* LPDWORD;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef char16_t WCHAR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef struct _OVERLAPPED* LPOVERLAPPED;

#define TRUE 1
#define FALSE 0
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    std::int32_t HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID;

// CreateFileW arguments.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u

// SetFilePointerEx move methods.
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

// FormatMessageW flags.
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u

// System error codes.
#define ERROR_SUCCESS 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_INVALID_DRIVE 15u
#define ERROR_WRITE_PROTECT 19u
#define ERROR_NOT_READY 21u
#define ERROR_CRC 23u
#define ERROR_SEEK 25u
#define ERROR_SECTOR_NOT_FOUND 27u
#define ERROR_WRITE_FAULT 29u
#define ERROR_READ_FAULT 30u
#define ERROR_GEN_FAILURE 31u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_HANDLE_EOF 38u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_DISK_FULL 112u
#define ERROR_CALL_NOT_IMPLEMENTED 120u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_NEGATIVE_SEEK 131u
#define ERROR_BUSY 170u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_MORE_DATA 234u
#define ERROR_NO_MORE_ITEMS 259u
#define ERROR_MR_MID_NOT_FOUND 317u
#define ERROR_IO_DEVICE 1117u

// Device control codes: CTL_CODE(device type, function, method, access).
#define IOCTL_DISK_GET_DRIVE_GEOMETRY_EX 0x000700A0u

typedef enum _MEDIA_TYPE {
  Unknown = 0,
  RemovableMedia = 11,
  FixedMedia = 12
} MEDIA_TYPE;

typedef struct _DISK_GEOMETRY {
  LARGE_INTEGER Cylinders;
  MEDIA_TYPE MediaType;
  DWORD TracksPerCylinder;
  DWORD SectorsPerTrack;
  DWORD BytesPerSector;
} DISK_GEOMETRY, *PDISK_GEOMETRY;

typedef struct _DISK_GEOMETRY_EX {
  DISK_GEOMETRY Geometry;
  LARGE_INTEGER DiskSize;
  BYTE Data[1];
} DISK_GEOMETRY_EX, *PDISK_GEOMETRY_EX;

// Every call sets the thread's last error when it fails and leaves it alone when it succeeds (also where Windows
// sets ERROR_ALREADY_EXISTS on a successful OPEN_ALWAYS or CREATE_ALWAYS). Overlapped I/O is not supported
// (ERROR_NOT_SUPPORTED). Share modes are accepted but not enforced on the host.
// The calls carry names of this library's own (namespace quarn_winapi), so that they never clash with another
// library's Win32 names in one process; the using-declarations below let quarn and tavo call them as Win32 code.
namespace quarn_winapi {
// FILE_FLAG_NO_BUFFERING makes ReadFile and WriteFile demand, as Windows does, that the position, the byte count
// and the buffer address be multiples of the logical sector size (512 for a regular file), else
// ERROR_INVALID_PARAMETER. On a block device the host's cache is bypassed too.
WINAPI_EXPORT HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                 LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                                 DWORD flagsAndAttributes, HANDLE templateFile);
WINAPI_EXPORT BOOL CloseHandle(HANDLE handle);
// Reads at the handle's position up to the end of the file or device; at the end it succeeds with 0 bytes.
WINAPI_EXPORT BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                            LPOVERLAPPED overlapped);
WINAPI_EXPORT BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                             LPOVERLAPPED overlapped);
WINAPI_EXPORT BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distanceToMove, PLARGE_INTEGER newFilePointer,
                                    DWORD moveMethod);
// IOCTL_DISK_GET_DRIVE_GEOMETRY_EX fills the geometry and the size (32 bytes: no partition or detection data
// follows); an unknown control code fails with ERROR_INVALID_FUNCTION.
WINAPI_EXPORT BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                                   LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                                   LPOVERLAPPED overlapped);
WINAPI_EXPORT DWORD GetLastError(void);
WINAPI_EXPORT void SetLastError(DWORD errorCode);
// Only FORMAT_MESSAGE_FROM_SYSTEM without inserts: the system's English message for the code, ending in "\r\n" as
// on Windows, NUL-terminated in the caller's buffer of size WCHARs; returns its length without the NUL, or 0
// (ERROR_MR_MID_NOT_FOUND for a code without a message, ERROR_INSUFFICIENT_BUFFER for a buffer too small).
WINAPI_EXPORT DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                                   DWORD size, void* arguments);
}  // namespace quarn_winapi

using quarn_winapi::CreateFileW;
using quarn_winapi::CloseHandle;
using quarn_winapi::ReadFile;
using quarn_winapi::WriteFile;
using quarn_winapi::SetFilePointerEx;
using quarn_winapi::DeviceIoControl;
using quarn_winapi::GetLastError;
using quarn_winapi::SetLastError;
using quarn_winapi::FormatMessageW;

#endif
