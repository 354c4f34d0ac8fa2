// The steps of a layout write, each one call; the tool adds its report between them.
#include "layout_change.h"

#include "findings_json.h"
#include "layout_documents.h"
#include "layout_input.h"
#include "layout_placement.h"
#include "layout_writing.h"
#include "refusal.h"

#include <quarn/layout_writers.h>

#include <tavo/errors.h>
#include <tavo/log.h>

namespace quarn::layout_input {
namespace {

constexpr std::uint64_t kDefaultImageBlockSize = 512;

// The table is written whatever the system answers; a refusal only delays when it is seen.
void reloadWritten(const std::string& path) {
  try {
    quarn::ReloadResult reload = quarn::reloadAfterWrite(tavo::String(path));
    if (reload.outcome == quarn::ReloadResult::Outcome::Busy) {
      tavo::logError(tavo::CError(reload.message), "the system did not reload the partition table of " + path);
    }
  } catch (const tavo::CError& error) {
    tavo::logError(error, "the system did not reload the partition table of " + path);
  }
}

}  // namespace

std::uint64_t imageBlockSizeOf(const LayoutScript& script) {
  return script.blockSize != 0 ? script.blockSize : kDefaultImageBlockSize;
}

Change layoutChange(const LayoutScript& script, const TargetDisk& target, bool newGUIDs) {
  LayoutToWrite layout = placeLayout(script, *target.geometry);
  if (newGUIDs) {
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

ChangeView viewChange(const TargetDisk& target, const Change& change) {
  tavo::P<OverlayStream> view(new OverlayStream(*target.stream));
  change.write(*view);
  tavo::P<quarn::CLayoutCheck> check(new quarn::CLayoutCheck());
  return ChangeView{view, check->examineStream(*view, *target.geometry)};
}

void requireWritable(const tavo::P<quarn::LayoutFindings>& findings, const TargetDisk& target,
                     const std::string& targetName, bool force,
                     const std::function<tavo::P<quarn::CVolumeDiskExtents>()>& mountedVolumes) {
  if (force) {
    return;
  }
  if (quarn::documents::hasErrorFinding(*findings)) {
    throw Refusal("the layout check finds an error in the result (--force writes it anyway)", findings);
  }
  std::string mountPoint = mountPointOnTarget(target, *mountedVolumes());
  if (!mountPoint.empty()) {
    throw Refusal(targetName + " is in use: the volume mounted at " + mountPoint +
                  " lies on it (--force writes anyway)");
  }
}

void writeLayoutText(const std::string& path, const std::string& text, const LayoutWrite& how) {
  LayoutScript script = parseLayoutText(text);
  TargetDisk target = openTarget(path, imageBlockSizeOf(script), !how.dryRun);
  Change change = layoutChange(script, target, how.newGUIDs);
  ChangeView view = viewChange(target, change);
  requireWritable(view.findings, target, path, how.force, quarn::documents::mountedVolumes);
  if (how.dryRun) {
    return;
  }
  change.write(*target.stream);
  if (target.isDevice) {
    reloadWritten(path);
  }
}

}  // namespace quarn::layout_input
