// A Windows program built against the Windows folder: it reads the layout of the disk or image its argument names
// (any Unicode path, taken from the UTF-16 command line) and prints each partition of the default table as
// "start length name", in UTF-8.
#include <quarn/quarn.h>

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 2) {
    return 2;
  }
  tavo::String path(arguments[1]);
  LocalFree(arguments);
  try {
    tavo::P<quarn::CPartitionTableReader_Own> reader(new quarn::CPartitionTableReader_Own());
    reader->readFromDisk(path);
    tavo::P<quarn::CPartitionTable> table = reader->getDefaultTable();
    if (!table) {
      return 1;
    }
    tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>> extents = table->getDiskExtents();
    while (extents->next()) {
      tavo::P<quarn::CGPTPartition> partition = extents->current().cast<quarn::CGPTPartition>();
      if (partition) {
        std::string line = std::to_string(partition->getStart()) + " " + std::to_string(partition->getLength()) +
                           " " + partition->getGPTName().toUTF8() + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
      }
    }
  } catch (const tavo::CError& error) {
    std::string message = error.toString().toUTF8() + "\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
    return 1;
  }
  return 0;
}
