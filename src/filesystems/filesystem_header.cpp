// The file system header interface: its out-of-line destructor anchors the interface's type in the library.
#include <quarn/filesystems.h>

namespace quarn {

IFileSystemHeader::~IFileSystemHeader() = default;

}  // namespace quarn
