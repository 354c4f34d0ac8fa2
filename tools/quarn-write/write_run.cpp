// The run's steps: the change, its view over the target, the verdict, then the write and the reload.
#include "write_run.h"

#include "dry_run_report.h"
#include "findings_json.h"
#include "findings_report.h"
#include "gpt_repair_choice.h"
#include "layout_input.h"
#include "layout_placement.h"
#include "layout_writing.h"
#include "overlay_stream.h"
#include "refusal.h"
#include "target_disk.h"
#include "terminal_text.h"

#include <quarn/layout_check.h>
#include <quarn/layout_writers.h>
#include <quarn/volumes.h>

#include <tavo/errors.h>

#include <functional>
#include <iostream>
#include <optional>

namespace quarn_write {
namespace {

constexpr std::uint64_t kDefaultImageBlockSize = 512;

// The change the run makes, which writes onto the disk it is given.
struct Change {
  std::function<void(tavo::IIOStream& disk)> write;
  // For the line that says what was written.
  std::string what;
};

Change layoutChange(const Options& options, const LayoutScript& script, const TargetDisk& target) {
  LayoutToWrite layout = placeLayout(script, *target.geometry);
  if (options.newGUIDs) {
    layout = withNewIdentity(layout);
  }
  try {
    judgeLayout(layout, *target.geometry);
  } catch (const tavo::CError& error) {
    throw Refusal("the layout is refused: " + error.getMessage().toUTF8());
  }
  tavo::P<quarn::CDiskGeometry> geometry = target.geometry;
  std::size_t partitions = (layout.gpt ? layout.gpt->getDiskExtentArray() : layout.mbr->getDiskExtentArray()).getCount();
  return Change{[layout, geometry](tavo::IIOStream& disk) { writeLayout(layout, disk, *geometry); },
                std::string(layout.gpt ? "a GPT" : "an MBR") + " of " + std::to_string(partitions) + " partitions"};
}

std::optional<Change> repairChange(const TargetDisk& target) {
  tavo::P<quarn::CLayoutCheck> check(new quarn::CLayoutCheck());
  std::optional<quarn::GPTCopy> source = repairSourceOf(*check->examineStream(*target.stream, *target.geometry));
  if (!source) {
    return std::nullopt;
  }
  tavo::P<quarn::CDiskGeometry> geometry = target.geometry;
  quarn::GPTCopy from = *source;
  return Change{[from, geometry](tavo::IIOStream& disk) { quarn::rebuildGPTFrom(from, disk, *geometry); },
                from == quarn::GPTCopy::Backup ? "the primary GPT rebuilt from the backup"
                                               : "the backup GPT rebuilt from the primary"};
}

Change moveBackupChange(const TargetDisk& target) {
  tavo::P<quarn::CDiskGeometry> geometry = target.geometry;
  return Change{[geometry](tavo::IIOStream& disk) { quarn::relocateGPTBackup(disk, *geometry); },
                "the backup GPT moved to the disk's end"};
}

// Refused unless --force: a result the check judges an error, a target a mounted volume lies on.
void requireWritable(const Options& options, const quarn::LayoutFindings& findings, const TargetDisk& target) {
  if (options.force) {
    return;
  }
  if (quarn::documents::hasErrorFinding(findings)) {
    quarn_inspect::writeFindingsText(std::cerr, "quarn-write: ", findings);
    throw Refusal("the layout check finds an error in the result (--force writes it anyway)");
  }
  std::string mountPoint = mountPointOnTarget(target);
  if (!mountPoint.empty()) {
    throw Refusal(options.target + " is in use: the volume mounted at " + mountPoint +
                  " lies on it (--force writes anyway)");
  }
}

// The table is written whatever the system answers; a refusal (partitions in use) only delays when it is seen.
void reportReload(const std::string& path) {
  quarn::ReloadResult reload;
  try {
    reload = quarn::reloadAfterWrite(tavo::String(path));
  } catch (const tavo::CError& error) {
    reload = quarn::ReloadResult{quarn::ReloadResult::Outcome::Busy, error.getMessage()};
  }
  if (reload.outcome == quarn::ReloadResult::Outcome::Reloaded) {
    std::cout << "quarn-write: the system reloaded the partition table of " << path << '\n';
  } else if (reload.outcome == quarn::ReloadResult::Outcome::Busy) {
    std::cout << "quarn-write: the system did not reload the partition table of " << path << " ("
              << quarn_inspect::escapedForTerminal(reload.message.toUTF8())
              << "); it is written, and a reboot or partx --update makes it seen\n";
  }
}

int applyChange(const Options& options, const TargetDisk& target, const Change& change) {
  OverlayStream view(*target.stream);
  change.write(view);
  tavo::P<quarn::CLayoutCheck> check(new quarn::CLayoutCheck());
  tavo::P<quarn::LayoutFindings> findings = check->examineStream(view, *target.geometry);
  if (options.dryRun) {
    writeDryRunReport(std::cout, options.target, view, *target.geometry, *findings);
  }
  requireWritable(options, *findings, target);
  if (options.dryRun) {
    return kExitWritten;
  }
  change.write(*target.stream);
  std::cout << "quarn-write: wrote " << change.what << " onto " << options.target << '\n';
  if (target.isDevice) {
    reportReload(options.target);
  }
  return kExitWritten;
}

}  // namespace

int runWrite(const Options& options) {
  std::optional<LayoutScript> script;
  if (!options.from.empty()) {
    script = parseLayoutText(readLayoutText(options.from));
  }
  std::uint64_t imageBlockSize = script ? (script->blockSize != 0 ? script->blockSize : kDefaultImageBlockSize) : 0;
  TargetDisk target = openTarget(options.target, imageBlockSize, !options.dryRun);
  if (script) {
    return applyChange(options, target, layoutChange(options, *script, target));
  }
  if (options.moveBackup) {
    return applyChange(options, target, moveBackupChange(target));
  }
  std::optional<Change> repair = repairChange(target);
  if (!repair) {
    std::cout << "quarn-write: the GPT of " << options.target << " is whole: nothing to repair\n";
    return kExitWritten;
  }
  return applyChange(options, target, *repair);
}

}  // namespace quarn_write
