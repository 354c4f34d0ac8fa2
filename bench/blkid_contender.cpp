// libblkid's partition probe by path: a new probe per read, partitions only, every partition walked.
#include "contender.h"
#include "table_names.h"

#include <blkid/blkid.h>

#include <stdexcept>

namespace bench {

namespace {

// Each read opens a fresh libblkid probe and folds the fields of the partitions into the sink, so
// its time covers open, probe and walk. A probe that cannot be opened throws; a missing partition
// list counts as 0 partitions, which measure() in main.cpp reports when it expects more.
class BlkidContender : public Contender {
 public:
  std::string getLabel() const override { return row::kBlkid; }

  std::size_t read() override {
    blkid_probe probe = blkid_new_probe_from_filename(image().devicePath.c_str());
    if (probe == nullptr) {
      throw std::runtime_error("blkid_new_probe_from_filename failed");
    }
    // A loop device reports its own sector size, but a plain file cannot, so a 4096-byte image
    // read as a file needs it set before probing.
    if (image().isDeviceAFile() && image().blockSize != 512) {
      blkid_probe_set_sectorsize(probe, static_cast<unsigned>(image().blockSize));
    }
    // A new probe has superblock probing on by default; left on, the read would also look for
    // filesystems.
    blkid_probe_enable_superblocks(probe, 0);
    blkid_probe_enable_partitions(probe, 1);
    // The list belongs to the probe, so the walk has to end before the probe is freed.
    std::size_t walked = walk(blkid_probe_get_partitions(probe));
    blkid_free_probe(probe);
    return walked;
  }

 private:
  std::size_t walk(blkid_partlist partitions) {
    if (partitions == nullptr) {
      return 0;
    }
    blkid_parttable table = blkid_partlist_get_table(partitions);
    fold(blkid_parttable_get_id(table));
    int count = blkid_partlist_numof_partitions(partitions);
    for (int i = 0; i < count; ++i) {
      blkid_partition partition = blkid_partlist_get_partition(partitions, i);
      fold(static_cast<std::uint64_t>(blkid_partition_get_start(partition)));
      fold(static_cast<std::uint64_t>(blkid_partition_get_size(partition)));
      fold(static_cast<std::uint64_t>(blkid_partition_get_type(partition)));
      fold(blkid_partition_get_type_string(partition));
      fold(blkid_partition_get_uuid(partition));
      fold(blkid_partition_get_name(partition));
      fold(blkid_partition_get_flags(partition));
    }
    return count < 0 ? 0 : static_cast<std::size_t>(count);
  }
};

}  // namespace

std::unique_ptr<Contender> makeBlkidContender() { return std::make_unique<BlkidContender>(); }

}  // namespace bench
