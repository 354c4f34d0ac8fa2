// A program built against an installed quarn: it builds a small layout in the model and prints it.
#include <quarn/quarn.h>

#include <iostream>

// Builds one MBR partition table and one separate GPT partition in memory and prints both, using
// only installed headers. No disk is opened; every value printed comes from the constructor
// arguments.
int main() {
  using quarn::CDiskExtent;

  tavo::P<quarn::CMBRPartitionTable> table(new quarn::CMBRPartitionTable(0x1f0));
  table->add(new quarn::CMBRPartition(2048, 8192, 512, 0x0c, true, "", "FAT32", "", "", ""));

  std::cout << "MBR table " << table->getDiskSignatureString().toUTF8() << "\n";
  tavo::P<tavo::ITEnum<tavo::P<CDiskExtent>>> extents = table->getDiskExtents();
  while (extents->next()) {
    // The enumerator yields the base extent type, so the partition type is reachable only after
    // this cast.
    tavo::P<quarn::CMBRPartition> partition = extents->current().cast<quarn::CMBRPartition>();
    // std::hex stays set on the stream; without std::dec the start 2048 would print as 800.
    std::cout << "  MBR partition type 0x" << std::hex << int(partition->getMBRType()) << std::dec << " at "
              << partition->getStart() << ", " << partition->getLength() << " blocks\n";
  }

  tavo::P<quarn::CGPTPartition> esp(new quarn::CGPTPartition(
      2048, 1048576, 512, tavo::CUniqueID::fromString("C12A7328-F81F-11D2-BA4B-00A0C93EC93B"), "EFI system", 0, "",
      "FAT32", "", "", ""));
  std::cout << "GPT partition \"" << esp->getGPTName().toUTF8() << "\" type " << esp->getGPTType().toString().toUTF8()
            << " at " << esp->getStart() << ", " << esp->getLengthBytes() << " bytes\n";
  return 0;
}
