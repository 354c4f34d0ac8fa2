// The run's steps: the change, its view over the target, the verdict, then the write and the reload.
#include "write_run.h"

#include "dry_run_report.h"
#include "gpt_repair_choice.h"
#include "layout_change.h"
#include "layout_file.h"
#include "layout_input.h"
#include "target_disk.h"
#include "terminal_text.h"
#include "volume_map.h"

#include <quarn/layout_check.h>
#include <quarn/layout_writers.h>
#include <quarn/volumes.h>

#include <tavo/errors.h>

#include <iostream>
#include <optional>

namespace quarn_write {
namespace {

using quarn::layout_input::Change;
using quarn::layout_input::TargetDisk;

// Examines the target as it stands. Returns nothing when neither copy is found damaged; when both
// are, repairSourceOf throws and no change is made.
std::optional<Change> repairChange(const TargetDisk& target) {
  tavo::P<quarn::CLayoutCheck> check(new quarn::CLayoutCheck());
  std::optional<quarn::GPTCopy> source = repairSourceOf(*check->examineStream(*target.stream, *target.geometry));
  if (!source) {
    return std::nullopt;
  }
  // The closure holds its own geometry handle and copy choice, not a reference to target, so it
  // does not depend on the lifetime of this function's arguments.
  tavo::P<quarn::CDiskGeometry> geometry = target.geometry;
  quarn::GPTCopy from = *source;
  // The same closure serves the view and the real target, so it must work only on the disk it is
  // handed, never on target.stream.
  return Change{[from, geometry](tavo::IIOStream& disk) { quarn::rebuildGPTFrom(from, disk, *geometry); },
                from == quarn::GPTCopy::Backup ? "the primary GPT rebuilt from the backup"
                                               : "the backup GPT rebuilt from the primary"};
}

Change moveBackupChange(const TargetDisk& target) {
  tavo::P<quarn::CDiskGeometry> geometry = target.geometry;
  // The end is taken from the geometry of the target as opened now, so a disk that has grown gets
  // its backup at the new end.
  return Change{[geometry](tavo::IIOStream& disk) { quarn::relocateGPTBackup(disk, *geometry); },
                "the backup GPT moved to the disk's end"};
}

// The volumes that cannot be placed are told by their mount points, as quarn-inspect tells them.
tavo::P<quarn::CVolumeDiskExtents> mountedVolumes() {
  return quarn_inspect::mapMountedVolumes(std::cerr, "quarn-write");
}

// The table is written whatever the system answers; a refusal (partitions in use) only delays when it is seen.
void reportReload(const std::string& path) {
  quarn::ReloadResult reload;
  try {
    reload = quarn::reloadAfterWrite(tavo::String(path));
  } catch (const tavo::CError& error) {
    // An exception is turned into Busy, so that a failed reload after a finished write ends in a
    // message and not in exit code 1.
    reload = quarn::ReloadResult{quarn::ReloadResult::Outcome::Busy, error.getMessage()};
  }
  // Any outcome other than these two prints nothing.
  if (reload.outcome == quarn::ReloadResult::Outcome::Reloaded) {
    std::cout << "quarn-write: the system reloaded the partition table of " << path << '\n';
  } else if (reload.outcome == quarn::ReloadResult::Outcome::Busy) {
    std::cout << "quarn-write: the system did not reload the partition table of " << path << " ("
              << quarn_inspect::escapedForTerminal(reload.message.toUTF8())
              << "); it is written, and a reboot or partx --update makes it seen\n";
  }
}

// Tries the change on a view first and touches the target only after the verdict. The order
// matters: requireWritable refuses by throwing, so it must come before change.write.
int applyChange(const Options& options, const TargetDisk& target, const Change& change) {
  quarn::layout_input::ChangeView view = quarn::layout_input::viewChange(target, change);
  if (options.dryRun) {
    // Printed before the verdict, so a dry run that is refused still shows the layout and findings
    // behind it.
    writeDryRunReport(std::cout, options.target, *view.view, *target.geometry, *view.findings);
  }
  // A dry run is judged too, so it can end with the refusal code 3 where the real write would.
  // mountedVolumes is passed as a function, which leaves the walk over the volumes to the callee.
  quarn::layout_input::requireWritable(view.findings, target, options.target, options.force, mountedVolumes);
  if (options.dryRun) {
    return kExitWritten;
  }
  change.write(*target.stream);
  std::cout << "quarn-write: wrote " << change.what << " onto " << options.target << '\n';
  // An image file has no partition table loaded in the system, so only a device is reloaded.
  if (target.isDevice) {
    reportReload(options.target);
  }
  return kExitWritten;
}

}  // namespace

// Picks the one mode the command line allows. Repair is the case left over and options.repair is
// not tested, so a new mode must be handled before it.
int runWrite(const Options& options) {
  std::optional<quarn::layout_input::LayoutScript> script;
  if (!options.from.empty()) {
    // Read before the target is opened, since the layout supplies the block size for opening an
    // image; unreadable input therefore fails with the target untouched.
    script = quarn::layout_input::parseLayoutText(readLayoutText(options.from));
  }
  std::uint64_t imageBlockSize = script ? quarn::layout_input::imageBlockSizeOf(*script) : 0;
  // A dry run opens the target for reading only.
  TargetDisk target = quarn::layout_input::openTarget(options.target, imageBlockSize, !options.dryRun);
  if (script) {
    return applyChange(options, target, quarn::layout_input::layoutChange(*script, target, options.newGUIDs));
  }
  if (options.moveBackup) {
    return applyChange(options, target, moveBackupChange(target));
  }
  std::optional<Change> repair = repairChange(target);
  // A GPT with nothing to repair counts as success, with or without --dry-run, and no layout
  // report is printed.
  if (!repair) {
    std::cout << "quarn-write: the GPT of " << options.target << " is whole: nothing to repair\n";
    return kExitWritten;
  }
  return applyChange(options, target, *repair);
}

}  // namespace quarn_write
