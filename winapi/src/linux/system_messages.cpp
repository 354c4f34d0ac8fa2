// FormatMessageW: the system's message texts for the codes this layer sets.
#include "call_barrier.h"

#include <winapi/winapi.h>

#include <cstddef>
#include <cstring>

namespace {

// Turns an error code into its message by a linear search of a constant table and writes the text,
// widened to UTF-16, into the caller's buffer. FormatMessageW checks the flags and the buffer,
// then looks up the code, then checks the room. It writes to the buffer only after all of these
// have passed, so a refused call leaves the buffer as it was. Success returns the length written;
// a refusal hands zero and an error code to failWith.
struct SystemMessage {
  DWORD code;
  const char* text;
};

// Windows' English texts, word for word.
constexpr SystemMessage kSystemMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_CRC, "Data error (cyclic redundancy check)."},
    {ERROR_SEEK, "The drive cannot locate a specific area or track on the disk."},
    {ERROR_SECTOR_NOT_FOUND, "The drive cannot find the sector requested."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_MR_MID_NOT_FOUND, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_UNRECOGNIZED_VOLUME, "The volume does not contain a recognized file system.\r\nPlease make sure that all "
                                "required file system drivers are loaded and that the volume is not corrupted."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_DLL_NOT_FOUND, "One of the library files needed to run this application cannot be found."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_OPERATION_ABORTED, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_RETRY, "The operation could not be completed. A retry should be performed."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
    {ERROR_NOT_A_REPARSE_POINT, "The file or directory is not a reparse point."},
};

// Takes the first entry whose code matches, so a second entry for the same code would never be
// reached. The result points to a string literal, which lives as long as the program and must not
// be freed. Null means that the table has no text for the code.
const char* findMessage(DWORD code) {
  for (const SystemMessage& message : kSystemMessages) {
    if (message.code == code) {
      return message.text;
    }
  }
  return nullptr;
}

}  // namespace

namespace quarn_winapi {

// The unnamed parameters have no effect: the text is English whatever language is asked for, and
// an insert such as %1 is copied as it stands.
DWORD FormatMessageW(DWORD flags, LPCVOID /*source*/, DWORD messageId, DWORD /*languageId*/,
                                LPWSTR buffer, DWORD size, void* /*arguments*/) {
  // Only the system flag is tested; other flags may be set beside it and change nothing.
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr) {
    return detail::failWith(DWORD{0}, ERROR_INVALID_PARAMETER);
  }
  const char* text = findMessage(messageId);
  // Code 0 does not end here, since ERROR_SUCCESS has a text of its own.
  if (text == nullptr) {
    return detail::failWith(DWORD{0}, ERROR_MR_MID_NOT_FOUND);
  }
  // The texts are ASCII, so each byte is one UTF-16 unit; Windows ends each message with a line break.
  std::size_t textLength = std::strlen(text);
  // Two units for the closing line break. A break inside a text, as in that of
  // ERROR_UNRECOGNIZED_VOLUME, is already part of textLength.
  std::size_t length = textLength + 2;
  // Both sides count UTF-16 units, not bytes. Equality is refused too, because length leaves out
  // the terminator: "The file exists." has 16 characters, so length is 18 and size must be at
  // least 19.
  if (size <= length) {
    return detail::failWith(DWORD{0}, ERROR_INSUFFICIENT_BUFFER);
  }
  // Stops before the literal's own null, as the terminator belongs after the line break.
  for (std::size_t i = 0; i < textLength; ++i) {
    buffer[i] = static_cast<WCHAR>(text[i]);
  }
  buffer[textLength] = u'\r';
  buffer[textLength + 1] = u'\n';
  buffer[length] = u'\0';
  // Counts the line break but not the terminator, 18 in the example above. The cast loses nothing,
  // since length is below size, itself a DWORD.
  return static_cast<DWORD>(length);
}

}  // namespace quarn_winapi
