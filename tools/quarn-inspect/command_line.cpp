// The command line's options and the rules between them, through CLI11.
#include "command_line.h"

#include "path_kind.h"

#include <quarn/version.h>

#include <tavo/errors.h>

#include <CLI/CLI.hpp>

#include <string>

namespace quarn_inspect {

using namespace quarn::documents;
namespace {

// Turns the command line into an Options value through CLI11, or into an exit code when the run
// ends there. Each option is bound to a field that parsing fills directly. Conflicts between two
// options are declared on the options themselves, and rules that depend on values wait for the
// callback that runs once parsing is done. An option must be added before another can exclude it,
// since the pointer or name is resolved at that moment. A lone path skips all of this.
void defineOptions(CLI::App& app, Options& options) {
  app.add_flag("--json", options.json, "Print a JSON document instead of a table");
  // Zero is not among the accepted sizes, so the callback below can take a nonzero value to mean
  // that the option was given.
  CLI::Option* blockSize =
      app.add_option("--block-size", options.blockSize,
                     "Block size of an image file in bytes (default: the library's, 4096 when the image holds a "
                     "GPT at that block size, else 512)")
          ->check(CLI::IsMember({512, 1024, 2048, 4096, 8192, 16384, 32768, 65536}));
  CLI::Option* bootSector =
      app.add_flag("--boot-sector", options.bootSector,
                   "Print the boot sector values of a volume: a mounted volume (its mount point or "
                   "\\\\?\\Volume{...}\\) as the system reports it, a FAT, exFAT or NTFS volume image or device from "
                   "its boot sector")
          ->excludes(blockSize);
  // The range starts at 1 because readBootSectorValues takes partition 0 to mean the whole volume
  // or image. No exclusion of --block-size is needed here: --partition needs --boot-sector, which
  // already excludes it.
  app.add_option("--partition", options.partition,
                 "With --boot-sector: read the boot sector of partition N of the disk image or device, numbered as "
                 "the table prints it (logical partitions from 5)")
      ->type_name("N")
      ->check(CLI::Range(1u, 0xFFFFFFFFu))
      ->needs(bootSector);
  // CLI11 records an exclusion on both options, so each pair is declared once, on the later
  // option, whatever order the user types them in.
  CLI::Option* system =
      app.add_flag("--os", options.system,
                   "Read the layout as the system reports it, with logical partitions and the mounted volume on "
                   "each partition")
          ->excludes(blockSize)
          ->excludes(bootSector);
  app.add_flag("--drives", options.drives, "List every drive that holds a mounted volume, and where each volume lies")
      ->excludes(blockSize)
      ->excludes(bootSector)
      ->excludes(system);
  // --json, --os and --block-size stay allowed beside --check.
  app.add_flag("--check", options.check,
               "Print only the findings of the layout check, one a line; exit 3 when any is an error. The map is "
               "drawn without --check, whose findings then follow the table")
      ->excludes(bootSector)
      ->excludes("--drives");
  app.add_flag("--map", options.map, "After the table, draw the default table's extents as a bar to scale")
      ->excludes("--json")
      ->excludes("--drives")
      ->excludes(bootSector)
      ->excludes("--check");
  app.add_flag("--no-probe", options.noProbe,
               "Do not read the partitions' own sectors for their file systems, labels and UUIDs")
      ->excludes("--drives")
      ->excludes(bootSector)
      ->excludes("--check");
  CLI::Option* svg =
      app.add_option("--svg", options.svgPath,
                     "Also write the map of the default table as an SVG picture to FILE; with FILE -, write only "
                     "the picture, to standard output")
          ->type_name("FILE")
          ->excludes("--drives")
          ->excludes(bootSector)
          ->excludes("--check");
  app.add_option_function<std::string>(
         "--output",
         [&options](const std::string& list) {
           // parseCommandLine catches only CLI11's parse errors, so a tavo error for an unknown
           // column name would pass through it. Rethrown as a ValidationError, it is reported as a
           // usage error under --output.
           try {
             options.columns = reportColumnsNamed(list);
           } catch (const tavo::CError& error) {
             throw CLI::ValidationError("--output", error.what());
           }
         },
         "The text table's columns, a comma-separated list of names in the order wanted (" + reportColumnNames() +
             "); without it each table has its own, fitted to the terminal's width")
      ->type_name("COLUMNS")
      ->excludes("--json")
      ->excludes("--drives")
      ->excludes(bootSector)
      ->excludes("--check");
  app.add_option("PATH", options.path,
                 "Disk image, block device, or \\\\.\\PhysicalDriveN; for --boot-sector also a mount point or a "
                 "volume identifier");
  app.set_version_flag("--version", std::string("quarn-inspect ") + QUARN_VERSION_STRING);
  app.callback([&options, svg]() {
    // Exactly one of --drives and PATH must be present. With neither, false != true refuses the
    // run as lacking a path; with both, true != false refuses the path; with just one, the two
    // sides are equal.
    if (options.drives != options.path.empty()) {
      throw CLI::ValidationError("PATH", options.drives ? "is not taken by --drives, which lists every drive"
                                                        : "is required");
    }
    // The count tells an --svg given with an empty name from no --svg at all, as svgPath is empty
    // in both cases.
    options.svg = svg->count() != 0;
    if (options.svg && options.svgPath.empty()) {
      throw CLI::ValidationError("--svg", "needs a file name, or - for standard output");
    }
    // --map and --json write to standard output too, so they would mix with the picture. With a
    // real file name, --map or --json may accompany --svg.
    if (options.svg && options.svgPath == kStandardOutput && (options.map || options.json)) {
      throw CLI::ValidationError("--svg -", "writes the picture alone to standard output, without --map or --json");
    }
    // A device is read at the block size it reports, so a block size given for one would be silently ignored.
    if (options.blockSize != 0 && isDevicePath(options.path)) {
      throw CLI::ValidationError("--block-size", "applies to image files only; a device reports its own");
    }
  });
}

// A lone PATH, the run that scripts repeat disk by disk: every option keeps its default, which no rule of the parser
// refuses, so the parser and its set-up (more work than reading a small disk) are spared.
bool isLonePath(int argc, char** argv) {
  // An argument that begins with a dash, such as --help, goes to the parser, and so does an empty
  // one, which the callback's PATH rule then refuses.
  return argc == 2 && argv[1][0] != '-' && argv[1][0] != '\0';
}

}  // namespace

int parseCommandLine(int argc, char** argv, Options& options) {
  if (isLonePath(argc, argv)) {
    options.path = argv[1];
    return kContinue;
  }
  CLI::App app("Prints the partition tables of a disk image or device, the drives that hold mounted volumes, or "
               "the boot sector values of a volume.",
               "quarn-inspect");
  defineOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 also throws for --help and --version, with code 0. The exit call prints the text or
    // the error message, and each nonzero code, such as 105 for a ValidationError, becomes
    // kExitUsage.
    int exitCode = app.exit(error);
    return exitCode == static_cast<int>(CLI::ExitCodes::Success) ? kExitSuccess : kExitUsage;
  }
  return kContinue;
}

}  // namespace quarn_inspect
