// libfdisk by path: a read-only, list-only context per read, every partition of fdisk_get_partitions walked.
#include "contender.h"
#include "table_names.h"

#include <libfdisk/libfdisk.h>

#include <cstdlib>
#include <stdexcept>

namespace bench {

namespace {

// libfdisk routes its warnings (such as a corrupt primary GPT) through the dialog callback; a library caller
// keeps them off the terminal.
int ignoreDialog(fdisk_context*, fdisk_ask*, void*) { return 0; }

// Each read builds a libfdisk context, sets it up, assigns the device and walks the partition
// table, then drops the context, so all of that is in the measured time. A device that cannot be
// assigned throws; a table that cannot be listed counts as 0 partitions and fails the count check
// in measure() in main.cpp.
class FdiskContender : public Contender {
 public:
  std::string getLabel() const override { return row::kFdisk; }

  std::size_t read() override {
    fdisk_context* context = fdisk_new_context();
    fdisk_set_ask(context, ignoreDialog, nullptr);
    fdisk_enable_listonly(context, 1);
    // The sector size has to be saved before the device is assigned, because assigning already
    // reads the label with it. A loop device brings its own.
    if (image().isDeviceAFile() && image().blockSize != 512) {
      auto blockSize = static_cast<unsigned>(image().blockSize);
      fdisk_save_user_sector_size(context, blockSize, blockSize);
    }
    // The last argument, 1, opens the device read-only.
    if (fdisk_assign_device(context, image().devicePath.c_str(), 1) != 0) {
      fdisk_unref_context(context);
      throw std::runtime_error("fdisk_assign_device failed");
    }
    std::size_t walked = walk(context);
    fdisk_unref_context(context);
    return walked;
  }

 private:
  std::size_t walk(fdisk_context* context) {
    char* labelId = nullptr;
    // The identifier is a string allocated for the caller, hence the free.
    if (fdisk_get_disklabel_id(context, &labelId) == 0) {
      fold(labelId);
      std::free(labelId);
    }
    // Starting from a null pointer makes fdisk_get_partitions allocate the table, which is then
    // released here.
    fdisk_table* table = nullptr;
    if (fdisk_get_partitions(context, &table) != 0) {
      return 0;
    }
    fdisk_iter* iterator = fdisk_new_iter(FDISK_ITER_FORWARD);
    fdisk_partition* partition = nullptr;
    std::size_t walked = 0;
    // The call returns 0 for a partition and non-zero at the end of the table.
    while (fdisk_table_next_partition(table, iterator, &partition) == 0) {
      fold(fdisk_partition_get_start(partition));
      fold(fdisk_partition_get_size(partition));
      if (fdisk_parttype* type = fdisk_partition_get_type(partition)) {
        fold(fdisk_parttype_get_code(type));
        fold(fdisk_parttype_get_string(type));
      }
      // A partition may lack a UUID or a name; fold takes the null pointer as 0.
      fold(fdisk_partition_get_uuid(partition));
      fold(fdisk_partition_get_name(partition));
      fold(fdisk_partition_get_attrs(partition));
      fold(static_cast<std::uint64_t>(fdisk_partition_is_bootable(partition)));
      ++walked;
    }
    fdisk_free_iter(iterator);
    fdisk_unref_table(table);
    return walked;
  }
};

}  // namespace

std::unique_ptr<Contender> makeFdiskContender() { return std::make_unique<FdiskContender>(); }

}  // namespace bench
