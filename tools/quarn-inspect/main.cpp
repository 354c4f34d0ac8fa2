// quarn-inspect: prints the partition tables of a disk image or device, or the boot sector values of a volume.
#include "image_probe.h"
#include "json_report.h"
#include "text_report.h"

#include <quarn/extents.h>
#include <quarn/filesystems.h>
#include <quarn/readers.h>
#include <quarn/version.h>

#include <tavo/disk_stream.h>
#include <tavo/errors.h>
#include <tavo/string.h>

#include <CLI/CLI.hpp>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
// Not an exit code: the command line asks for a disk or a boot sector to be read.
constexpr int kContinue = -1;
constexpr const char* kRawReader = "raw";

struct Options {
  std::string path;
  bool json = false;
  bool bootSector = false;
  // 0: found from the image.
  std::uint64_t blockSize = 0;
};

// Windows drive paths and the host's block devices report their own geometry; anything else is an image file.
bool isDevicePath(const std::string& path) {
  if (path.rfind("\\\\.\\", 0) == 0) {
    return true;
  }
  std::error_code error;
  return std::filesystem::is_block_file(path, error);
}

// Paths arrive as UTF-8; bytes that are not UTF-8 are left to the library's own conversion.
tavo::String toTavoString(const std::string& text) {
  wxString converted = wxString::FromUTF8(text.data(), text.size());
  return converted.empty() && !text.empty() ? tavo::String(text.c_str()) : tavo::String(converted);
}

tavo::P<tavo::CDiskStream> openImage(const std::string& path) {
  return tavo::P<tavo::CDiskStream>(new tavo::CDiskStream(toTavoString(path), tavo::IIOStream::ACCESS_READ, false));
}

// Reads an image file at blockSize, or at the block size the image shows when blockSize is 0. The disk length is
// the whole blocks of the file; a file without one has no disk to read.
void readImage(quarn::CPartitionTableReader_Own& reader, const std::string& path, std::uint64_t blockSize) {
  tavo::P<tavo::CDiskStream> stream = openImage(path);
  if (blockSize == 0) {
    blockSize = quarn_inspect::detectBlockSize(*stream);
  }
  std::uint64_t lengthBlocks = stream->getLength() / blockSize;
  if (lengthBlocks == 0) {
    throw tavo::CError("the image is smaller than one block of " + tavo::String::fromUInt64(blockSize) + " bytes");
  }
  stream->setPosition(0);
  tavo::P<quarn::CDiskGeometry> geometry(new quarn::CDiskGeometry(lengthBlocks, blockSize));
  reader.readFromStream(*stream, *geometry);
}

void inspectDisk(const Options& options) {
  tavo::P<quarn::CPartitionTableReader_Own> reader(new quarn::CPartitionTableReader_Own());
  if (isDevicePath(options.path)) {
    reader->readFromDisk(toTavoString(options.path));
  } else {
    readImage(*reader, options.path, options.blockSize);
  }
  if (options.json) {
    quarn_inspect::writeDiskJson(std::cout, options.path, kRawReader, *reader);
  } else {
    quarn_inspect::writeDiskText(std::cout, options.path, kRawReader, *reader);
  }
}

void inspectBootSector(const Options& options) {
  tavo::P<tavo::CDiskStream> stream = openImage(options.path);
  bool exFAT = quarn_inspect::isExFATBootSector(*stream);
  stream->setPosition(0);
  tavo::P<quarn::IFileSystemHeader> header;
  if (exFAT) {
    header = new quarn::CExFATHeader();
  } else {
    header = new quarn::CFATHeader();
  }
  header->load(*stream);
  const char* fileSystem = exFAT ? "exFAT" : "FAT";
  if (options.json) {
    quarn_inspect::writeBootSectorJson(std::cout, options.path, fileSystem, *header);
  } else {
    quarn_inspect::writeBootSectorText(std::cout, options.path, fileSystem, *header);
  }
}

void defineOptions(CLI::App& app, Options& options) {
  app.add_flag("--json", options.json, "Print a JSON document instead of a table");
  CLI::Option* blockSize =
      app.add_option("--block-size", options.blockSize,
                     "Block size of an image file in bytes (default: 4096 when the image holds a GPT at that "
                     "block size, else 512)")
          ->check(CLI::IsMember({512, 1024, 2048, 4096, 8192, 16384, 32768, 65536}));
  app.add_flag("--boot-sector", options.bootSector,
               "Print the FAT or exFAT boot sector values of a volume image or device")
      ->excludes(blockSize);
  app.add_option("PATH", options.path, "Disk image, block device, or \\\\.\\PhysicalDriveN")->required();
  app.set_version_flag("--version", QUARN_VERSION_STRING);
  // A device is read at the block size it reports, so a block size given for one would be silently ignored.
  app.callback([&options]() {
    if (options.blockSize != 0 && isDevicePath(options.path)) {
      throw CLI::ValidationError("--block-size", "applies to image files only; a device reports its own");
    }
  });
}

// The error on one line: a system message may carry line breaks of its own.
void reportError(const std::string& message) {
  std::string line = message;
  for (char& character : line) {
    if (character == '\n' || character == '\r') {
      character = ' ';
    }
  }
  std::cerr << "quarn-inspect: " << line << std::endl;
}

// Fills options from the command line; returns the exit code when the run ends here (help, version, misuse).
// The parser is gone before the disk is read, so that its memory serves the reading.
int parseCommandLine(int argc, char** argv, Options& options) {
  CLI::App app("Prints the partition tables of a disk image or device, or the boot sector values of a volume.",
               "quarn-inspect");
  defineOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    int exitCode = app.exit(error);
    return exitCode == static_cast<int>(CLI::ExitCodes::Success) ? kExitSuccess : kExitUsage;
  }
  return kContinue;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int exitCode = parseCommandLine(argc, argv, options);
  if (exitCode != kContinue) {
    return exitCode;
  }

  try {
    if (options.bootSector) {
      inspectBootSector(options);
    } else {
      inspectDisk(options);
    }
  } catch (const tavo::CError& error) {
    reportError(error.toString().toUTF8());
    return kExitError;
  } catch (const std::exception& error) {
    reportError(error.what());
    return kExitError;
  }
  return kExitSuccess;
}
