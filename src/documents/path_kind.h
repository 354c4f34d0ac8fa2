// What a host path names, asked before it is opened: opening a FIFO waits for a writer, and a character device
// such as /dev/zero reads without end.
#pragma once

#include <string>

namespace quarn::documents {

// Throws tavo::CError, saying what path is, unless it names a regular file, a block device or, where
// directoryAllowed (a mount point), a directory. A path that names nothing, and a system path ("\\.\", "\\?\"),
// pass on to be opened, so that the system's own error tells what is missing.
void requireDiskOrImage(const std::string& path, bool directoryAllowed);

// Whether path names a device, which reports its own geometry: a system path ("\\.\", "\\?\") or a host block
// device. Anything else is taken for an image file.
bool isDevicePath(const std::string& path);

}  // namespace quarn::documents
