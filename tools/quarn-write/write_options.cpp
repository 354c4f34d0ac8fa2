// The command line through CLI11: one of --from, --move-backup and --repair, and a target.
#include "write_options.h"

#include <quarn/version.h>

#include <CLI/CLI.hpp>

namespace quarn_write {
namespace {

// The options are bound to the fields of options by reference, so that object must outlive the
// parse; a field whose option is not given keeps its default.
void defineOptions(CLI::App& app, Options& options) {
  CLI::Option* from =
      app.add_option("--from", options.from,
                     "Write the default table of FILE: a quarn-inspect --json document (of an MBR with logical "
                     "partitions, from --os) or an sfdisk -d dump; - reads standard input")
          ->type_name("FILE");
  // Without --from this is a usage error, not a flag silently ignored.
  app.add_flag("--new-guids", options.newGUIDs,
               "With --from: give the written table a new disk GUID and new partition GUIDs (MBR: a new disk "
               "signature), for a clone")
      ->needs(from);
  CLI::Option* moveBackup =
      app.add_flag("--move-backup", options.moveBackup,
                   "Move the backup GPT of TARGET to its end (after the disk grew), keeping every partition")
          ->excludes(from);
  // CLI11 applies an exclusion in both directions, so these two and the one on --move-backup make
  // the three modes exclude each other in any order on the command line.
  app.add_flag("--repair", options.repair,
               "Rebuild the damaged GPT header and entry array of TARGET from the other copy; refused when both "
               "are damaged")
      ->excludes(from)
      ->excludes(moveBackup);
  app.add_flag("--dry-run", options.dryRun,
               "Print the layout as it would be written and the layout check's findings of it; write nothing");
  app.add_flag("--force", options.force,
               "Write although a mounted volume lies on TARGET or the layout check finds an error in the result");
  app.add_option("TARGET", options.target, "Disk image or block device to write")->required();
  app.set_version_flag("--version", std::string("quarn-write ") + QUARN_VERSION_STRING);
  // The exclusions allow at most one mode but do not demand one, so this runs after parsing to
  // reject a bare TARGET. An empty --from name counts as not given. The error thrown is a
  // ParseError, which parseCommandLine catches and reports.
  app.callback([&options]() {
    if (options.from.empty() && !options.moveBackup && !options.repair) {
      throw CLI::ValidationError("TARGET", "needs one of --from, --move-backup and --repair");
    }
  });
}

}  // namespace

int parseCommandLine(int argc, char** argv, Options& options) {
  CLI::App app("Writes a partition table onto a disk image or device: restores or clones a layout that "
               "quarn-inspect --json or sfdisk -d dumped, moves a GPT's backup to the disk's end, or repairs a "
               "damaged GPT copy from the other.",
               "quarn-write");
  defineOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 also throws for help and version, with the code Success. exit prints the text and
    // gives CLI11's own code, which is narrowed to this tool's: a missing TARGET is 106 there and
    // becomes 2 here.
    int exitCode = app.exit(error);
    return exitCode == static_cast<int>(CLI::ExitCodes::Success) ? kExitWritten : kExitUsage;
  }
  return kContinue;
}

}  // namespace quarn_write
