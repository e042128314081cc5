/*
 * Reads a disk's or image's partition table with a libblkid probe set to partitions only, on a
 * descriptor this function opens and closes itself. Only entries of the top-level table are kept;
 * each one gets its number, its start and length in 512-byte units, its type as text, its name and
 * whether it is an extended container. `table` is emptied first, so on failure it holds no
 * leftovers from an earlier call.
 */
#include "platform/PartitionTable.h"

#include <blkid.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace pictorix {

bool ReadPartitionTable(const std::string& path, PartitionTableInfo& table) {
  table = {};
  // Opened here, read-only and without following a FIFO's open forever:
  // libblkid gets the descriptor and never opens the target itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  blkid_probe probe = blkid_new_probe();
  // Offset 0 and size 0 make the probe cover the whole device or file.
  if (probe == nullptr || blkid_probe_set_device(probe, fd, 0, 0) != 0) {
    if (probe != nullptr) blkid_free_probe(probe);
    ::close(fd);
    return false;
  }
  blkid_probe_enable_superblocks(probe, 0);
  blkid_probe_enable_partitions(probe, 1);
  blkid_probe_set_partitions_flags(probe, BLKID_PARTS_ENTRY_DETAILS);
  blkid_partlist list = blkid_probe_get_partitions(probe);
  // A missing list and a list with no table both leave root null, which makes the function return
  // false.
  blkid_parttable root = list != nullptr ? blkid_partlist_get_table(list) : nullptr;
  if (root != nullptr) {
    const char* scheme = blkid_parttable_get_type(root);
    table.scheme = scheme != nullptr ? scheme : "";
    const int count = blkid_partlist_numof_partitions(list);
    for (int i = 0; i < count; ++i) {
      blkid_partition partition = blkid_partlist_get_partition(list, i);
      // Tables nested inside a partition (a BSD label, say) describe that
      // partition's inside, not the disk.
      if (partition == nullptr || blkid_partition_get_table(partition) != root) continue;
      const blkid_loff_t start = blkid_partition_get_start(partition);
      const blkid_loff_t size = blkid_partition_get_size(partition);
      // Entries with a negative start or an empty length are left out.
      if (start < 0 || size <= 0) continue;
      TableEntry entry;
      entry.number = blkid_partition_get_partno(partition);
      entry.start512 = static_cast<uint64_t>(start);
      entry.size512 = static_cast<uint64_t>(size);
      if (const char* type = blkid_partition_get_type_string(partition)) {
        entry.type = type;
      } else {
        char text[8];
        // Without a type string (MBR), the low byte of the type goes out in hex; "0xff" and its
        // terminator fit in the 8-byte buffer.
        std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(blkid_partition_get_type(partition)) & 0xFFu);
        entry.type = text;
      }
      if (const char* name = blkid_partition_get_name(partition)) entry.name = name;
      entry.container = blkid_partition_is_extended(partition) != 0;
      table.entries.push_back(entry);
    }
  }
  // Freeing the probe does not close the descriptor, so the close follows here.
  blkid_free_probe(probe);
  ::close(fd);
  // True whenever a top-level table was found, even when it has no usable entries.
  return root != nullptr;
}

}  // namespace pictorix
