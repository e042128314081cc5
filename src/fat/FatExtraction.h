#pragma once
// How the FAT and exFAT engines read a found file's data for the shared
// extraction (engine/Extraction.h): cluster by cluster through FatFileReader,
// in the cluster order the engine knows for each file.
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/Extraction.h"
#include "fat/FatFileReader.h"
#include "fat/FatVolume.h"

namespace pictorix {

// The cluster order of one file record (engines whose files differ in it).
using FatOrderOf = std::function<FatClusterOrder(const FoundFileRecord& record)>;

class FatRecordReader final : public RecordReader {
 public:
  FatRecordReader(FatVolume& volume, FatClusterOrder order) : volume_(volume), order_(order) {}
  // `orderOf` decides each file's order.
  FatRecordReader(FatVolume& volume, FatOrderOf orderOf) :
      volume_(volume), order_(FatClusterOrder::kChain), orderOf_(std::move(orderOf)) {}

  int Open(const FoundFileRecord& record, uint64_t limit) override;
  uint64_t Total() const override { return reader_ ? reader_->Total() : 0; }
  bool Done() const override { return !reader_ || reader_->Done(); }
  int ReadNext(const uint8_t*& data, size_t& length) override;

 private:
  FatVolume& volume_;
  FatClusterOrder order_;
  FatOrderOf orderOf_;
  std::optional<FatFileReader> reader_;
};

// The level at which the records of a folder recovered to `destination` are
// listed, when the user chose the folder `rootDepth` separators deep: FAT
// engines list a folder's records one level below the folder's own.
int FatChildLevel(const std::string& destination, int rootDepth);

}  // namespace pictorix
