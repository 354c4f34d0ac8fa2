// The floor of quarn-inspect as a whole process: a program that links only wxBase and zlib, as the tool links them
// (the static wxBase and C++ runtime where the tool has them), formats one line about its argument with both,
// prints it and exits. Built with QUARN_TOOL_FLOOR_HOST_PROBES it also loads libblkid and libmount, which the host
// backend of winapi links, so that their share of a start is seen apart.
#include <wx/string.h>
#include <zlib.h>

#ifdef QUARN_TOOL_FLOOR_HOST_PROBES
#include <blkid/blkid.h>
#include <libmount/libmount.h>
#endif

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[argc - 1] : "";
  unsigned long checksum = crc32(0, reinterpret_cast<const Bytef*>(path), static_cast<uInt>(std::strlen(path)));
#ifdef QUARN_TOOL_FLOOR_HOST_PROBES
  // Never taken for a path: the calls only keep both libraries among those the program loads.
  if (argc > 2) {
    blkid_free_probe(blkid_new_probe());
    mnt_unref_table(mnt_new_table());
  }
#endif
  wxString line = wxString::Format("%s: %08lx", wxString::FromUTF8(path), checksum);
  std::puts(line.utf8_str());
  return 0;
}
