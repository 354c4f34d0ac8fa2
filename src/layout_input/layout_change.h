// A change to a disk's tables, made first over an in-memory view of the target and judged there, then written:
// the steps and the rules that refuse a write, which quarn-write and the C interface share.
#pragma once

#include "layout_script.h"
#include "overlay_stream.h"
#include "target_disk.h"

#include <quarn/layout_check.h>
#include <quarn/volumes.h>

#include <cstdint>
#include <functional>
#include <string>

namespace quarn::layout_input {

// The change a write makes, which writes onto the disk it is given.
struct Change {
  std::function<void(tavo::IIOStream& disk)> write;
  // What it writes, for the line that says so.
  std::string what;
};

// The block size an image target is opened at for script: the one it was dumped at, else 512.
std::uint64_t imageBlockSizeOf(const LayoutScript& script);

// The script placed on the target, with new identities where newGUIDs asks. Throws Refusal with the writer's
// reason when the writer refuses the layout for the target, tavo::CError when the script cannot be placed.
Change layoutChange(const LayoutScript& script, const TargetDisk& target, bool newGUIDs);

// The target as it would be after the change, and the layout check's findings of it.
struct ChangeView {
  tavo::P<OverlayStream> view;
  tavo::P<quarn::LayoutFindings> findings;
};

ChangeView viewChange(const TargetDisk& target, const Change& change);

// Throws Refusal unless force: for findings the check judges an error (the Refusal carries them), or for a
// mounted volume that lies on the target (targetName as the caller named it). mountedVolumes is asked only then.
void requireWritable(const tavo::P<quarn::LayoutFindings>& findings, const TargetDisk& target,
                     const std::string& targetName, bool force,
                     const std::function<tavo::P<quarn::CVolumeDiskExtents>()>& mountedVolumes);

struct LayoutWrite {
  bool newGUIDs = false;
  // Everything but the write itself: the target is opened for reading only.
  bool dryRun = false;
  bool force = false;
};

// What quarn-write --from does without its report: the layout text (a quarn-inspect --json document or an sfdisk
// -d dump) placed on the target at path, judged, and written unless how.dryRun; on a device the system is then
// asked to reload the table, and a refusal there is logged, since the table is written. Throws Refusal or
// tavo::CError; nothing is written then.
void writeLayoutText(const std::string& path, const std::string& text, const LayoutWrite& how);

}  // namespace quarn::layout_input
