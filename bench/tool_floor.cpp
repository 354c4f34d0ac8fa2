// The floor of quarn-inspect as a whole process: a program that links only wxBase and zlib, formats one line
// about its argument with both, prints it and exits.
#include <wx/string.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[argc - 1] : "";
  unsigned long checksum = crc32(0, reinterpret_cast<const Bytef*>(path), static_cast<uInt>(std::strlen(path)));
  wxString line = wxString::Format("%s: %08lx", wxString::FromUTF8(path), checksum);
  std::puts(line.utf8_str());
  return 0;
}
