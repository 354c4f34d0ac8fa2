// The Win32 calls, types and control codes that tavo and quarn use, and nothing more.
//
// The same declarations on every platform, in namespace quarn_winapi: the names, sizes and field offsets of
// x86-64 Windows, with WCHAR the platform's 16-bit wide character (wchar_t on Windows, char16_t elsewhere) and
// DWORD its 32-bit unsigned type, so that a buffer filled by DeviceIoControl means the same bytes everywhere.
// Constants are constexpr, not macros, so that the system's own <windows.h> can stand beside this header in one
// translation unit (include this one first). On Windows device handles, control codes and the volume calls go to
// the system; elsewhere they are answered by the host's files and block devices. On both, an image file is
// answered from its own sectors, and simulated devices that a process registers (winapi/sim.h) take precedence
// over the host.
//
// Host paths. CreateFileW takes a plain host path ("/dev/sdb", "disk.img") or "\\.\PhysicalDriveN" (any case),
// which on Linux names the host's whole disk with device number major:minor where N = major * 1048576 + minor (the
// kernel's own packing of a device number, 20 bits of minor): sda (8:0) is \\.\PhysicalDrive8388608, loop3 (7:3)
// is \\.\PhysicalDrive7340035. The number stays the same while the disk is attached, whatever else comes and
// goes, and gives the device back without a lookup table. Whole disks only: a partition, or a loop device with no
// backing file, is not a physical drive (ERROR_FILE_NOT_FOUND).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(_WIN32)
#if defined(WINAPI_BUILDING)
#define WINAPI_EXPORT __declspec(dllexport)
#else
#define WINAPI_EXPORT __declspec(dllimport)
#endif
#elif defined(WINAPI_BUILDING)
#define WINAPI_EXPORT __attribute__((visibility("default")))
#else
#define WINAPI_EXPORT
#endif

namespace quarn_winapi {

typedef void* HANDLE;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef int BOOL;
typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
#if defined(_WIN32)
typedef unsigned long DWORD;
typedef wchar_t WCHAR;
#else
typedef std::uint32_t DWORD;
typedef char16_t WCHAR;
#endif
typedef DWORD* LPDWORD;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef std::uint8_t BOOLEAN;
typedef unsigned int UINT;
typedef std::uint64_t DWORD64;
typedef DWORD* PDWORD;
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef struct _OVERLAPPED* LPOVERLAPPED;

// Text in WCHARs, as the calls take and give it.
typedef std::basic_string<WCHAR> WideString;
}  // namespace quarn_winapi

// A WCHAR string literal: WINAPI_TEXT("C:\\") is L"C:\\" on Windows and u"C:\\" elsewhere.
#if defined(_WIN32)
#define WINAPI_TEXT(literal) L##literal
#else
#define WINAPI_TEXT(literal) u##literal
#endif

namespace quarn_winapi {

// UTF-16 text between char16_t, as tavo and quarn keep it, and WCHAR, as the calls take it: the same code units,
// copied one by one, since on Windows the two are distinct types of one size.
inline WideString toWideString(std::u16string_view text) { return WideString(text.begin(), text.end()); }
inline std::u16string toU16String(const WCHAR* text, std::size_t length) {
  return std::u16string(text, text + length);
}

// TRUE and FALSE stay macros: wxWidgets and <windows.h> define them too, each only where no one has.
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    std::int32_t HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

// The place of a transfer, for ReadFile and WriteFile: Offset and OffsetHigh are the low and high halves of the
// byte position; Internal and InternalHigh are filled in by the call (its status and the bytes moved). Windows
// keeps a Pointer in a union with the offset, which these calls never take.
typedef struct _OVERLAPPED {
  std::uintptr_t Internal;
  std::uintptr_t InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID;

// CreateFileW arguments.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x00000001u;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002u;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004u;
constexpr DWORD CREATE_NEW = 1u;
constexpr DWORD CREATE_ALWAYS = 2u;
constexpr DWORD OPEN_EXISTING = 3u;
constexpr DWORD OPEN_ALWAYS = 4u;
constexpr DWORD TRUNCATE_EXISTING = 5u;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000u;

// SetFilePointerEx move methods.
constexpr DWORD FILE_BEGIN = 0u;
constexpr DWORD FILE_CURRENT = 1u;
constexpr DWORD FILE_END = 2u;

// FormatMessageW flags.
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200u;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000u;

// System error codes.
constexpr DWORD ERROR_SUCCESS = 0u;
constexpr DWORD ERROR_INVALID_FUNCTION = 1u;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2u;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3u;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4u;
constexpr DWORD ERROR_ACCESS_DENIED = 5u;
constexpr DWORD ERROR_INVALID_HANDLE = 6u;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8u;
constexpr DWORD ERROR_INVALID_DRIVE = 15u;
constexpr DWORD ERROR_WRITE_PROTECT = 19u;
constexpr DWORD ERROR_NOT_READY = 21u;
constexpr DWORD ERROR_CRC = 23u;
constexpr DWORD ERROR_SEEK = 25u;
constexpr DWORD ERROR_SECTOR_NOT_FOUND = 27u;
constexpr DWORD ERROR_WRITE_FAULT = 29u;
constexpr DWORD ERROR_READ_FAULT = 30u;
constexpr DWORD ERROR_GEN_FAILURE = 31u;
constexpr DWORD ERROR_SHARING_VIOLATION = 32u;
constexpr DWORD ERROR_HANDLE_EOF = 38u;
constexpr DWORD ERROR_NOT_SUPPORTED = 50u;
constexpr DWORD ERROR_FILE_EXISTS = 80u;
constexpr DWORD ERROR_INVALID_PARAMETER = 87u;
constexpr DWORD ERROR_DISK_FULL = 112u;
constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120u;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127u;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122u;
constexpr DWORD ERROR_INVALID_NAME = 123u;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131u;
constexpr DWORD ERROR_BUSY = 170u;
constexpr DWORD ERROR_ALREADY_EXISTS = 183u;
constexpr DWORD ERROR_MORE_DATA = 234u;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259u;
constexpr DWORD ERROR_NO_MORE_FILES = 18u;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145u;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206u;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921u;
constexpr DWORD ERROR_UNRECOGNIZED_VOLUME = 1005u;
constexpr DWORD ERROR_NOT_A_REPARSE_POINT = 4390u;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317u;
constexpr DWORD ERROR_IO_DEVICE = 1117u;
constexpr DWORD ERROR_DLL_NOT_FOUND = 1157u;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17u;
constexpr DWORD ERROR_BROKEN_PIPE = 109u;
constexpr DWORD ERROR_SEM_TIMEOUT = 121u;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223u;
constexpr DWORD ERROR_OPERATION_ABORTED = 995u;
constexpr DWORD ERROR_RETRY = 1237u;

// Device control codes: CTL_CODE(device type, function, method, access).
constexpr DWORD IOCTL_DISK_GET_DRIVE_GEOMETRY_EX = 0x000700A0u;
constexpr DWORD IOCTL_DISK_GET_DRIVE_LAYOUT_EX = 0x00070050u;
// The length in bytes of a disk or a volume: a volume's own, where the geometry gives the disk's it lies on.
constexpr DWORD IOCTL_DISK_GET_LENGTH_INFO = 0x0007405Cu;
// Makes the system re-read the disk's partition table (the reload of tavo::winReloadDiskPartitionTable).
constexpr DWORD IOCTL_DISK_UPDATE_PROPERTIES = 0x00070140u;
constexpr DWORD IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS = 0x00560000u;
// Which disk a handle is open on: its DeviceNumber is N of \\.\PhysicalDriveN.
constexpr DWORD IOCTL_STORAGE_GET_DEVICE_NUMBER = 0x002D1080u;
// A device's storage properties (STORAGE_PROPERTY_QUERY in, the property's descriptor out).
constexpr DWORD IOCTL_STORAGE_QUERY_PROPERTY = 0x002D1400u;

// Device types of STORAGE_DEVICE_NUMBER.
constexpr DWORD FILE_DEVICE_DISK = 0x00000007u;

// GetDriveTypeW results.
constexpr DWORD DRIVE_UNKNOWN = 0u;
constexpr DWORD DRIVE_NO_ROOT_DIR = 1u;
constexpr DWORD DRIVE_REMOVABLE = 2u;
constexpr DWORD DRIVE_FIXED = 3u;
constexpr DWORD DRIVE_REMOTE = 4u;
constexpr DWORD DRIVE_CDROM = 5u;
constexpr DWORD DRIVE_RAMDISK = 6u;

// The longest path of the classic Win32 calls, in WCHARs with the NUL.
constexpr DWORD MAX_PATH = 260;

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

typedef struct _GET_LENGTH_INFORMATION {
  LARGE_INTEGER Length;
} GET_LENGTH_INFORMATION, *PGET_LENGTH_INFORMATION;

typedef enum _PARTITION_STYLE {
  PARTITION_STYLE_MBR = 0,
  PARTITION_STYLE_GPT = 1,
  PARTITION_STYLE_RAW = 2
} PARTITION_STYLE;

typedef struct _PARTITION_INFORMATION_MBR {
  BYTE PartitionType;
  BOOLEAN BootIndicator;
  BOOLEAN RecognizedPartition;
  DWORD HiddenSectors;
  GUID PartitionId;
} PARTITION_INFORMATION_MBR, *PPARTITION_INFORMATION_MBR;

typedef struct _PARTITION_INFORMATION_GPT {
  GUID PartitionType;
  GUID PartitionId;
  DWORD64 Attributes;
  WCHAR Name[36];
} PARTITION_INFORMATION_GPT, *PPARTITION_INFORMATION_GPT;

typedef struct _PARTITION_INFORMATION_EX {
  PARTITION_STYLE PartitionStyle;
  LARGE_INTEGER StartingOffset;
  LARGE_INTEGER PartitionLength;
  DWORD PartitionNumber;
  BOOLEAN RewritePartition;
  BOOLEAN IsServicePartition;
  union {
    PARTITION_INFORMATION_MBR Mbr;
    PARTITION_INFORMATION_GPT Gpt;
  };
} PARTITION_INFORMATION_EX, *PPARTITION_INFORMATION_EX;

typedef struct _DRIVE_LAYOUT_INFORMATION_MBR {
  DWORD Signature;
  DWORD CheckSum;
} DRIVE_LAYOUT_INFORMATION_MBR, *PDRIVE_LAYOUT_INFORMATION_MBR;

typedef struct _DRIVE_LAYOUT_INFORMATION_GPT {
  GUID DiskId;
  LARGE_INTEGER StartingUsableOffset;
  LARGE_INTEGER UsableLength;
  DWORD MaxPartitionCount;
} DRIVE_LAYOUT_INFORMATION_GPT, *PDRIVE_LAYOUT_INFORMATION_GPT;

// PartitionEntry holds PartitionCount entries; the structure is as long as they need.
typedef struct _DRIVE_LAYOUT_INFORMATION_EX {
  DWORD PartitionStyle;
  DWORD PartitionCount;
  union {
    DRIVE_LAYOUT_INFORMATION_MBR Mbr;
    DRIVE_LAYOUT_INFORMATION_GPT Gpt;
  };
  PARTITION_INFORMATION_EX PartitionEntry[1];
} DRIVE_LAYOUT_INFORMATION_EX, *PDRIVE_LAYOUT_INFORMATION_EX;

typedef struct _DISK_EXTENT {
  DWORD DiskNumber;
  LARGE_INTEGER StartingOffset;
  LARGE_INTEGER ExtentLength;
} DISK_EXTENT, *PDISK_EXTENT;

// Extents holds NumberOfDiskExtents extents; the structure is as long as they need.
typedef struct _VOLUME_DISK_EXTENTS {
  DWORD NumberOfDiskExtents;
  DISK_EXTENT Extents[1];
} VOLUME_DISK_EXTENTS, *PVOLUME_DISK_EXTENTS;

typedef struct _STORAGE_DEVICE_NUMBER {
  DWORD DeviceType;
  DWORD DeviceNumber;
  DWORD PartitionNumber;
} STORAGE_DEVICE_NUMBER, *PSTORAGE_DEVICE_NUMBER;

// The properties this layer answers: the access alignment only.
typedef enum _STORAGE_PROPERTY_ID {
  StorageAccessAlignmentProperty = 6
} STORAGE_PROPERTY_ID;

typedef enum _STORAGE_QUERY_TYPE {
  PropertyStandardQuery = 0,
  PropertyExistsQuery = 1
} STORAGE_QUERY_TYPE;

typedef struct _STORAGE_PROPERTY_QUERY {
  STORAGE_PROPERTY_ID PropertyId;
  STORAGE_QUERY_TYPE QueryType;
  BYTE AdditionalParameters[1];
} STORAGE_PROPERTY_QUERY;

// BytesPerLogicalSector is the granule of unbuffered transfers: on an image file the file's own (512), which need
// not be the sector size its geometry reports.
typedef struct _STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR {
  DWORD Version;
  DWORD Size;
  DWORD BytesPerCacheLine;
  DWORD BytesOffsetForCacheAlignment;
  DWORD BytesPerLogicalSector;
  DWORD BytesPerPhysicalSector;
  DWORD BytesOffsetForSectorAlignment;
} STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR;

// Every call sets the thread's last error when it fails and leaves it alone when it succeeds (also where Windows
// sets ERROR_ALREADY_EXISTS on a successful OPEN_ALWAYS or CREATE_ALWAYS). Overlapped I/O is not supported: an
// OVERLAPPED only places a transfer (below), and DeviceIoControl refuses one (ERROR_NOT_SUPPORTED). Share modes
// are enforced on Windows, accepted but not enforced on a Linux host. No call throws: an exhausted memory fails it
// with ERROR_NOT_ENOUGH_MEMORY, any other internal failure with ERROR_GEN_FAILURE.
// The calls carry names of this library's own (namespace quarn_winapi), so that they never clash with another
// library's Win32 names in one process.
// FILE_FLAG_NO_BUFFERING makes ReadFile and WriteFile demand, as Windows does, that the position, the byte count
// and the buffer address be multiples of the logical sector size (512 for a regular file), else
// ERROR_INVALID_PARAMETER. On a block device the host's cache is bypassed too.
WINAPI_EXPORT HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                 LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                                 DWORD flagsAndAttributes, HANDLE templateFile);
WINAPI_EXPORT BOOL CloseHandle(HANDLE handle);
// Reads at the handle's position up to the end of the file or device; at the end it succeeds with 0 bytes. With an
// OVERLAPPED, ReadFile and WriteFile transfer at its offset instead, as Windows does on a handle opened for
// synchronous I/O: the call returns when the transfer is done, the handle's position is left after it, and
// InternalHigh holds the bytes moved. Its hEvent must be null (ERROR_NOT_SUPPORTED); an offset of 2^63 or more is
// negative as a position (ERROR_NEGATIVE_SEEK, as SetFilePointerEx).
WINAPI_EXPORT BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                            LPOVERLAPPED overlapped);
WINAPI_EXPORT BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                             LPOVERLAPPED overlapped);
// Makes what was written through the handle reach the file or disk itself; the handle needs write access.
WINAPI_EXPORT BOOL FlushFileBuffers(HANDLE handle);
WINAPI_EXPORT BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distanceToMove, PLARGE_INTEGER newFilePointer,
                                    DWORD moveMethod);
// IOCTL_DISK_GET_DRIVE_GEOMETRY_EX fills the geometry and the size (32 bytes: no partition or detection data
// follows). IOCTL_DISK_GET_DRIVE_LAYOUT_EX fails with ERROR_INSUFFICIENT_BUFFER when the layout does not fit whole.
// IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS needs at least 32 bytes (ERROR_INVALID_PARAMETER) and fails with
// ERROR_MORE_DATA, NumberOfDiskExtents and the first extent filled in, when not all extents fit.
// IOCTL_STORAGE_GET_DEVICE_NUMBER and the geometry fail with ERROR_INSUFFICIENT_BUFFER below their structure, as
// IOCTL_STORAGE_QUERY_PROPERTY does below STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR (ERROR_INVALID_PARAMETER for a query
// shorter than STORAGE_PROPERTY_QUERY, ERROR_NOT_SUPPORTED for another property). An image file's geometry reports
// 4096 bytes per sector where its GPT lies in 4096-byte blocks (block 0 holds a protective entry, and the header
// stands at byte 4096, not 512, or only the last 4096-byte block holds a valid alternate header); else 512.
// IOCTL_DISK_GET_LENGTH_INFO answers a file's size too, and fails with ERROR_INSUFFICIENT_BUFFER below its
// structure. A code demands of the handle the access its access bits name, as Windows does (ERROR_ACCESS_DENIED):
// IOCTL_DISK_GET_LENGTH_INFO read access, none of the other codes any. An unknown control code fails with
// ERROR_INVALID_FUNCTION.
WINAPI_EXPORT BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                                   LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                                   LPOVERLAPPED overlapped);
// Volumes. A volume name is "\\?\Volume{GUID}\" (see the host's form above); without its trailing backslash it
// opens the volume's device with CreateFileW. Root paths end in a separator. Buffer lengths count WCHARs with the
// NUL. A root path that names no volume fails with ERROR_PATH_NOT_FOUND where the call asks about a volume's
// contents, ERROR_FILE_NOT_FOUND where it asks for names; a drive root without a volume with ERROR_NOT_READY.
// The first volume name and a handle for FindNextVolumeW, never 0; ERROR_NO_MORE_FILES when there are no volumes,
// ERROR_FILENAME_EXCED_RANGE when the name does not fit (no handle is left open then).
WINAPI_EXPORT HANDLE FindFirstVolumeW(LPWSTR volumeName, DWORD bufferLength);
// Fails with ERROR_NO_MORE_FILES after the last volume, and with ERROR_FILENAME_EXCED_RANGE, without moving on,
// when the name does not fit. The volumes are those listed when FindFirstVolumeW was called.
WINAPI_EXPORT BOOL FindNextVolumeW(HANDLE findVolume, LPWSTR volumeName, DWORD bufferLength);
WINAPI_EXPORT BOOL FindVolumeClose(HANDLE findVolume);
// Any of the output pointers may be null; only what is asked for is looked up. The label and the file system name
// must fit with their NULs (ERROR_INSUFFICIENT_BUFFER, nothing written).
WINAPI_EXPORT BOOL GetVolumeInformationW(LPCWSTR rootPathName, LPWSTR volumeNameBuffer, DWORD volumeNameSize,
                                         LPDWORD volumeSerialNumber, LPDWORD maximumComponentLength,
                                         LPDWORD fileSystemFlags, LPWSTR fileSystemNameBuffer,
                                         DWORD fileSystemNameSize);
// The mount points of a volume as a list of NUL-terminated paths ending in an empty one (a volume without mount
// points gives just that NUL); returnLength gets the list's length with every NUL, which is also the length needed
// when the buffer is too small (ERROR_MORE_DATA). volumeName must have the form of a volume name
// (ERROR_INVALID_NAME).
WINAPI_EXPORT BOOL GetVolumePathNamesForVolumeNameW(LPCWSTR volumeName, LPWSTR volumePathNames, DWORD bufferLength,
                                                    PDWORD returnLength);
// The volume name of the volume mounted at a root path, which must end in a separator (ERROR_INVALID_NAME);
// ERROR_FILENAME_EXCED_RANGE when the name does not fit.
WINAPI_EXPORT BOOL GetVolumeNameForVolumeMountPointW(LPCWSTR volumeMountPoint, LPWSTR volumeName,
                                                     DWORD bufferLength);
WINAPI_EXPORT BOOL GetDiskFreeSpaceW(LPCWSTR rootPathName, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                                     LPDWORD numberOfFreeClusters, LPDWORD totalNumberOfClusters);
WINAPI_EXPORT BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                                       PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes);
// The drive roots as a list of NUL-terminated paths ending in an empty one; returns the length written without
// the final NUL, or the length needed (with it) when bufferLength is too small, or 0 on failure. An empty list
// returns 0 too, with the last error set to ERROR_SUCCESS.
WINAPI_EXPORT DWORD GetLogicalDriveStringsW(DWORD bufferLength, LPWSTR buffer);
// DRIVE_NO_ROOT_DIR for a root path (or null) that names no drive root, volume or mount point.
WINAPI_EXPORT UINT GetDriveTypeW(LPCWSTR rootPathName);
WINAPI_EXPORT DWORD GetLastError(void);
WINAPI_EXPORT void SetLastError(DWORD errorCode);
// Not a Win32 call: the host's errno value that the thread's last error code stands for, where the host's call
// failed with one (EACCES behind ERROR_ACCESS_DENIED), so that a caller can say what went wrong in the host's own
// words (strerror). 0 when the code came from no errno: a code this layer or a simulated device chose, one that
// SetLastError was given, and every code on Windows.
WINAPI_EXPORT int GetLastHostErrno(void);
// On Windows the system's own call. Elsewhere only FORMAT_MESSAGE_FROM_SYSTEM without inserts: Windows' English
// message for the code, ending in "\r\n", NUL-terminated in the caller's buffer of size WCHARs; returns its length
// without the NUL, or 0 (ERROR_MR_MID_NOT_FOUND for a code without a message, ERROR_INSUFFICIENT_BUFFER for a
// buffer too small).
WINAPI_EXPORT DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                                   DWORD size, void* arguments);
// Not a Win32 call: the host's own path of the device that a volume name (with or without its trailing backslash)
// or a physical drive path opens ("/dev/loop1", "/dev/sda"), NUL-terminated in the caller's buffer of bufferLength
// WCHARs. Returns its length without the NUL, or the length needed with it when the buffer is too small (nothing
// written). A name that opens no host device (any other name, a simulated disk) has the empty path: 0, with the
// last error ERROR_SUCCESS, as has every name on Windows; a null name fails with 0 and ERROR_INVALID_PARAMETER.
WINAPI_EXPORT DWORD GetHostDevicePathW(LPCWSTR name, LPWSTR buffer, DWORD bufferLength);
}  // namespace quarn_winapi

// quarn and tavo call the declarations as Win32 code, unqualified. A translation unit that includes the system's
// <windows.h> as well defines WINAPI_NAMESPACE_ONLY first and names this layer's declarations with their namespace.
#if !defined(WINAPI_NAMESPACE_ONLY)
using namespace quarn_winapi;
#endif
