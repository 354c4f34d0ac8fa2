// The finding codes that say a copy is damaged, and the refusal when no whole copy is left.
#include "gpt_repair_choice.h"

#include "refusal.h"

namespace quarn_write {

std::optional<quarn::GPTCopy> repairSourceOf(const quarn::LayoutFindings& findings) {
  bool primaryDamaged = false;
  bool backupDamaged = false;
  for (std::size_t i = 0; i < findings.getCount(); ++i) {
    tavo::String code = findings[i]->getCode();
    primaryDamaged = primaryDamaged || code == "gpt-primary-header-invalid" || code == "gpt-primary-array-crc";
    backupDamaged = backupDamaged || code == "gpt-backup-header-invalid" || code == "gpt-backup-array-crc";
  }
  if (primaryDamaged && backupDamaged) {
    throw quarn::layout_input::Refusal("both GPT copies are damaged: there is no whole copy to rebuild the other from");
  }
  if (primaryDamaged) {
    return quarn::GPTCopy::Backup;
  }
  if (backupDamaged) {
    return quarn::GPTCopy::Primary;
  }
  return std::nullopt;
}

}  // namespace quarn_write
