/*
 * Provides the NTFS test helpers: a global environment that points XDG_DATA_HOME at a temporary
 * folder, a reader for the tab-separated fixture manifests, a self-contained SHA-256, and builders
 * for raw on-disk structures. RecordBuilder collects attributes in call order, each one padded and
 * numbered by Append, and BuildPlain or Build turns them into a FILE record without or with
 * update-sequence protection. ListEntry and Pairs encode attribute-list entries and run lists for
 * those records. SyntheticVolume keeps a boot sector, MFT records, a record generator, loose
 * clusters and unreadable ranges. It composes image bytes on demand in Read and serves a frozen
 * copy of itself through SyntheticReader inside a SectorSource.
 */
#include "ntfs/NtfsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/LittleEndian.h"
#include "platform/Status.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

namespace pictorix::test {
namespace {

// Scan logs and preview files of the tests go to a private data folder,
// never to the user's.
class DataHomeEnvironment : public ::testing::Environment {
 public:
  // Runs once before the first test. The third argument, 1, replaces any XDG_DATA_HOME already
  // set, so scan logs and preview files land in the temporary folder.
  void SetUp() override {
    folder_ = std::make_unique<TempDir>();
    ::setenv("XDG_DATA_HOME", folder_->Path().c_str(), 1);
  }
  // Deleting the TempDir after the last test removes the folder, but the environment variable
  // still names it afterwards.
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<TempDir> folder_;
};

// Registration happens during static initialisation, before the tests run, and googletest takes
// ownership of the environment object.
[[maybe_unused]] auto* const kDataHome = ::testing::AddGlobalTestEnvironment(new DataHomeEnvironment);

void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) { WriteLe16(bytes.data() + at, value); }
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { WriteLe32(bytes.data() + at, value); }
void Put64(std::vector<uint8_t>& bytes, size_t at, uint64_t value) { WriteLe64(bytes.data() + at, value); }

// Rounds up to a multiple of 8: 0x42 becomes 0x48, while 0x48 stays as it is.
size_t Align8(size_t value) { return (value + 7) & ~size_t{7}; }

// ---- SHA-256 (FIPS 180-4) ----
constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Rotates right. Every call here passes a count between 2 and 25, so neither shift reaches 32.
uint32_t Rotate(uint32_t value, int bits) { return (value >> bits) | (value << (32 - bits)); }

// Processes one 64-byte block. The 16 big-endian words are expanded to 64 schedule words, 64
// rounds mix them into eight working values, and those values are added into the running state.
void Compress(std::array<uint32_t, 8>& state, const uint8_t* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = ReadBe32(block + 4 * i);
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5], g = state[6],
           h = state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

}  // namespace

// Tags are compared whole, so "exact" matches only the tag "exact" and not a longer tag that
// contains it.
bool NtfsManifest::Deleted::Has(const std::string& tag) const {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Splits each line at tabs. A file that cannot be opened yields no lines, an empty line yields an
// empty field list, and a trailing tab adds no empty last field.
std::vector<std::vector<std::string>> ReadManifestFields(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string>& fields = lines.emplace_back();
    std::istringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t')) fields.push_back(field);
  }
  return lines;
}

// Rows are told apart by their first field. An info row holds a key and a value, a live row a
// path, and a deleted row a path, size, SHA-256 and comma-separated tags. Rows with too few fields
// or another first field are skipped. A size that is not a number makes std::stoull throw, and a
// repeated info key keeps its last value.
NtfsManifest ReadNtfsManifest(const std::string& path) {
  NtfsManifest manifest;
  for (const std::vector<std::string>& fields : ReadManifestFields(path)) {
    if (fields.empty()) continue;
    if (fields[0] == "info" && fields.size() >= 3) {
      manifest.info[fields[1]] = fields[2];
    } else if (fields[0] == "live" && fields.size() >= 2) {
      manifest.live.push_back(fields[1]);
    } else if (fields[0] == "deleted" && fields.size() >= 5) {
      NtfsManifest::Deleted deleted;
      deleted.path = fields[1];
      deleted.size = std::stoull(fields[2]);
      deleted.sha256 = fields[3];
      std::istringstream tags(fields[4]);
      for (std::string tag; std::getline(tags, tag, ',');) deleted.tags.push_back(tag);
      manifest.deleted.push_back(deleted);
    }
  }
  return manifest;
}

// Padding appends 0x80, then zeros until the length is 56 modulo 64, then the bit count as 8
// big-endian bytes. An empty input becomes one 64-byte block, while a 56-byte input needs two,
// because its 57 bytes must pad on to 120. The result is 64 lowercase hex digits, with each state
// word printed most significant nibble first.
std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  std::array<uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::vector<uint8_t> message = bytes;
  const uint64_t bits = uint64_t{bytes.size()} * 8;
  message.push_back(0x80);
  while (message.size() % 64 != 56) message.push_back(0);
  for (int i = 7; i >= 0; --i) message.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  for (size_t at = 0; at < message.size(); at += 64) Compress(state, message.data() + at);
  static const char* kHex = "0123456789abcdef";
  std::string text;
  for (uint32_t word : state) {
    for (int i = 28; i >= 0; i -= 4) text += kHex[(word >> i) & 0xF];
  }
  return text;
}

// ---- RecordBuilder ----

RecordBuilder::RecordBuilder(size_t size, uint16_t flags) : size_(size), flags_(flags) {}

// BuildPlain writes these flags into the header word at 0x16.
RecordBuilder& RecordBuilder::Flags(uint16_t flags) {
  flags_ = flags;
  return *this;
}

// BuildPlain writes the base record number to header offset 0x20.
RecordBuilder& RecordBuilder::Base(uint64_t baseRecord) {
  base_ = baseRecord;
  return *this;
}

// Pads the attribute to a multiple of 8, then stamps its type, padded length and a running
// instance number, so the builders leave those header fields zero. Attributes appear in the record
// in the order they were appended.
void RecordBuilder::Append(uint32_t type, std::vector<uint8_t> attribute) {
  attribute.resize(Align8(attribute.size()), 0);
  Put32(attribute, 0, type);
  Put32(attribute, 4, static_cast<uint32_t>(attribute.size()));
  Put16(attribute, 0x0E, instance_++);
  attributes_.insert(attributes_.end(), attribute.begin(), attribute.end());
}

// The parent reference carries 1 in its upper 16 bits, and the four 8-byte fields from 0x08 get
// distinct values. Both size fields get the given size, and byte 0x40 holds the name length in
// UTF-16 units. For "a.bin" the value is 0x42 + 10 = 0x4C bytes and the attribute is 0x64 bytes,
// padded to 0x68.
RecordBuilder& RecordBuilder::FileName(uint64_t parent, const std::string& name, uint8_t nameSpace, uint64_t size) {
  const std::u16string wide = Utf8ToUtf16(name);
  std::vector<uint8_t> value(0x42 + 2 * wide.size(), 0);
  Put64(value, 0x00, parent | (uint64_t{1} << 48));
  for (size_t at = 0x08; at < 0x28; at += 8) Put64(value, at, 0x01D0000000000000ull + at);
  Put64(value, 0x28, size);
  Put64(value, 0x30, size);
  value[0x40] = static_cast<uint8_t>(wide.size());
  value[0x41] = nameSpace;
  for (size_t i = 0; i < wide.size(); ++i) Put16(value, 0x42 + 2 * i, static_cast<uint16_t>(wide[i]));
  std::vector<uint8_t> attribute(0x18, 0);
  Put32(attribute, 0x10, static_cast<uint32_t>(value.size()));
  Put16(attribute, 0x14, 0x18);
  attribute.insert(attribute.end(), value.begin(), value.end());
  Append(0x30, attribute);
  return *this;
}

// With a name, nameLength 'S' characters follow the 0x18-byte header, and the value starts after
// them, rounded up to 8. For example, nameLength 3 gives 0x18 + 6 = 0x1E, so the value starts at
// 0x20. The name-offset word is 0x18 either way.
RecordBuilder& RecordBuilder::ResidentData(const std::vector<uint8_t>& value, uint8_t nameLength) {
  std::vector<uint8_t> attribute(0x18, 0);
  attribute[0x09] = nameLength;
  Put16(attribute, 0x0A, 0x18);
  size_t valueOffset = 0x18;
  if (nameLength != 0) {
    attribute.resize(Align8(0x18 + 2 * nameLength), 0);
    for (size_t i = 0; i < nameLength; ++i) Put16(attribute, 0x18 + 2 * i, 'S');
    valueOffset = attribute.size();
  }
  Put32(attribute, 0x10, static_cast<uint32_t>(value.size()));
  Put16(attribute, 0x14, static_cast<uint16_t>(valueOffset));
  attribute.insert(attribute.end(), value.begin(), value.end());
  Append(0x80, attribute);
  return *this;
}

// Byte 0x08 set to 1 marks the attribute non-resident. The run list starts at 0x40, right after
// the header, and a 0 byte is appended after the pairs to end the list. All three size fields take
// realSize.
RecordBuilder& RecordBuilder::NonResidentData(const std::vector<uint8_t>& pairs, uint64_t realSize,
                                              uint64_t lowestVcn, uint32_t type) {
  std::vector<uint8_t> attribute(0x40, 0);
  attribute[0x08] = 1;
  Put16(attribute, 0x0A, 0x40);
  Put64(attribute, 0x10, lowestVcn);
  Put16(attribute, 0x20, 0x40);
  Put64(attribute, 0x28, realSize);
  Put64(attribute, 0x30, realSize);
  Put64(attribute, 0x38, realSize);
  attribute.insert(attribute.end(), pairs.begin(), pairs.end());
  attribute.push_back(0);
  Append(type, attribute);
  return *this;
}

// Wraps entries, such as those from ListEntry, in a resident attribute of type 0x20.
RecordBuilder& RecordBuilder::ResidentAttributeList(const std::vector<uint8_t>& entries) {
  std::vector<uint8_t> attribute(0x18, 0);
  Put32(attribute, 0x10, static_cast<uint32_t>(entries.size()));
  Put16(attribute, 0x14, 0x18);
  attribute.insert(attribute.end(), entries.begin(), entries.end());
  Append(0x20, attribute);
  return *this;
}

// The bytes go in unchanged, with no padding or header stamping. The instance counter still
// advances, so later attributes keep unique numbers.
RecordBuilder& RecordBuilder::Raw(const std::vector<uint8_t>& attribute) {
  attributes_.insert(attributes_.end(), attribute.begin(), attribute.end());
  ++instance_;
  return *this;
}

// A record of size_ bytes has size_ / 512 strides and an update-sequence array of strides + 1
// words at 0x30. The first attribute starts after that array on an 8-byte boundary: 0x38 for 1024
// bytes and 0x48 for 4096. The used size at 0x18 counts the attributes plus 8 bytes for the
// 0xFFFFFFFF end marker, and a record too small for all that throws std::length_error. Here the
// stride tails keep their real bytes.
std::vector<uint8_t> RecordBuilder::BuildPlain() const {
  std::vector<uint8_t> record(size_, 0);
  const size_t strides = size_ / 512;
  const size_t first = Align8(0x30 + 2 * (strides + 1));
  if (first + attributes_.size() + 8 > size_) throw std::length_error("record too small for its attributes");
  std::memcpy(record.data(), "FILE", 4);
  Put16(record, 0x04, 0x30);
  Put16(record, 0x06, static_cast<uint16_t>(strides + 1));
  Put16(record, 0x10, 1);
  Put16(record, 0x12, 1);
  Put16(record, 0x14, static_cast<uint16_t>(first));
  Put16(record, 0x16, flags_);
  Put32(record, 0x18, static_cast<uint32_t>(first + attributes_.size() + 8));
  Put32(record, 0x1C, static_cast<uint32_t>(size_));
  Put64(record, 0x20, base_);
  Put16(record, 0x28, instance_);
  std::copy(attributes_.begin(), attributes_.end(), record.begin() + static_cast<ptrdiff_t>(first));
  Put32(record, first + attributes_.size(), 0xFFFFFFFF);
  Put16(record, 0x30, 0x0007);  // update sequence number
  return record;
}

// Each stride's last two bytes are copied into array slot i and replaced by the sequence number
// 0x0007, as on disk. For 1024 bytes, bytes 510-511 go to 0x32 and bytes 1022-1023 go to 0x34.
std::vector<uint8_t> RecordBuilder::Build() const {
  std::vector<uint8_t> record = BuildPlain();
  const size_t strides = size_ / 512;
  for (size_t i = 1; i <= strides; ++i) {
    std::memcpy(record.data() + 0x30 + 2 * i, record.data() + i * 512 - 2, 2);
    Put16(record, i * 512 - 2, 0x0007);
  }
  return record;
}

// Builds a 0x20-byte entry with a zero name length. It holds the type, length 0x20, the lowest VCN
// at 0x08, the record reference with 1 in its upper 16 bits at 0x10, and the attribute id at 0x18.
std::vector<uint8_t> ListEntry(uint32_t type, uint64_t record, uint16_t attributeId, uint64_t lowestVcn) {
  std::vector<uint8_t> entry(0x20, 0);
  Put32(entry, 0x00, type);
  Put16(entry, 0x04, 0x20);
  entry[0x07] = 0x1A;
  Put64(entry, 0x08, lowestVcn);
  Put64(entry, 0x10, record | (uint64_t{1} << 48));
  Put16(entry, 0x18, attributeId);
  return entry;
}

// Encodes each (length, delta) pair as a header byte followed by little-endian fields, with no
// terminator added. The length uses the fewest bytes that hold it, and a delta of INT64_MIN gets
// no offset field, which decodes as a sparse run. For example, (16, 256) needs 1 length byte and 2
// offset bytes, because one byte only holds -128..127, giving 21 10 00 01.
std::vector<uint8_t> Pairs(const std::vector<std::pair<uint64_t, int64_t>>& runs) {
  std::vector<uint8_t> bytes;
  for (const auto& [length, delta] : runs) {
    uint8_t lengthBytes = 0;
    for (uint64_t rest = length; rest != 0; rest >>= 8) ++lengthBytes;
    uint8_t offsetBytes = 0;
    if (delta != INT64_MIN) {
      // Fewest bytes whose sign-extension gives back the delta.
      offsetBytes = 1;
      while (offsetBytes < 8) {
        const int64_t low = -(int64_t{1} << (8 * offsetBytes - 1));
        const int64_t high = (int64_t{1} << (8 * offsetBytes - 1)) - 1;
        if (delta >= low && delta <= high) break;
        ++offsetBytes;
      }
    }
    bytes.push_back(static_cast<uint8_t>((offsetBytes << 4) | lengthBytes));
    for (uint8_t i = 0; i < lengthBytes; ++i) bytes.push_back(static_cast<uint8_t>(length >> (8 * i)));
    for (uint8_t i = 0; i < offsetBytes; ++i) {
      bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(delta) >> (8 * i)));
    }
  }
  return bytes;
}

// ---- SyntheticVolume ----

namespace {

// Answers reads from a shared copy of the volume. Reads are clamped at the end of the image, so
// one that starts past the end returns 0 bytes with status 0. If the clamped range touches an
// unreadable range, the read returns kErrorIoDevice with got set to 0. The optional counter counts
// every call, failed ones included.
class SyntheticReader final : public ByteReader {
 public:
  SyntheticReader(std::shared_ptr<const SyntheticVolume> volume, uint64_t* reads)
      : volume_(std::move(volume)), reads_(reads) {}
  int ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) override {
    if (reads_ != nullptr) ++*reads_;
    const uint64_t total = volume_->TotalSourceSectors() * 512;
    got = offset >= total ? 0 : static_cast<size_t>(std::min<uint64_t>(length, total - offset));
    if (volume_->IsUnreadable(offset, got)) {
      got = 0;
      return kErrorIoDevice;
    }
    volume_->Read(offset, static_cast<uint8_t*>(buffer), got);
    return 0;
  }

 private:
  // Holds the copy that MakeSource made, so changes to the volume after that call do not reach
  // this reader.
  std::shared_ptr<const SyntheticVolume> volume_;
  uint64_t* reads_;
};

}  // namespace

// Records are 1024 bytes for 512-byte sectors and one sector otherwise. The boot sector stores the
// total sector count minus one at 0x28, the MFT cluster at 0x30 and half the cluster count at
// 0x38, and ends in 0x55 0xAA. Record 0 maps the whole MFT as one run starting at mftCluster. For
// example, 64 records of 1024 bytes with 4096-byte clusters give 16 clusters.
SyntheticVolume::SyntheticVolume(const Layout& layout)
    : layout_(layout), recordSize_(layout.bytesPerSector == 512 ? 1024 : layout.bytesPerSector), boot_(512, 0) {
  const uint8_t jump[3] = {0xEB, 0x52, 0x90};
  std::memcpy(boot_.data(), jump, 3);
  std::memcpy(boot_.data() + 3, "NTFS    ", 8);
  Put16(boot_, 0x0B, static_cast<uint16_t>(layout.bytesPerSector));
  boot_[0x0D] = static_cast<uint8_t>(layout.sectorsPerCluster);
  boot_[0x15] = 0xF8;
  Put64(boot_, 0x28, layout.totalClusters * layout.sectorsPerCluster - 1);
  Put64(boot_, 0x30, layout.mftCluster);
  Put64(boot_, 0x38, layout.totalClusters / 2);
  boot_[0x40] = recordSize_ == 1024 ? 0xF6 : 0xF4;
  boot_[0x44] = 1;
  boot_[0x1FE] = 0x55;
  boot_[0x1FF] = 0xAA;
  const uint64_t mftBytes = layout.recordCount * recordSize_;
  const uint64_t mftClusters = (mftBytes + ClusterBytes() - 1) / ClusterBytes();
  records_[0] = RecordBuilder(recordSize_, 1)
                    .FileName(5, "$MFT")
                    .NonResidentData(Pairs({{mftClusters, static_cast<int64_t>(layout.mftCluster)}}), mftBytes)
                    .Build();
}

// The MFT length is rounded up to whole clusters, and the first cluster after it is returned. With
// 16 MFT clusters starting at cluster 16, that is 32.
uint64_t SyntheticVolume::FirstDataCluster() const {
  const uint64_t mftBytes = layout_.recordCount * recordSize_;
  return layout_.mftCluster + (mftBytes + ClusterBytes() - 1) / ClusterBytes();
}

// Bytes are padded or cut to the record size and stored as given, so callers pass Build() output
// when they want update-sequence protection. A FILE record with zero at 0x2C gets its own number
// written there, and any other value there is kept.
void SyntheticVolume::SetRecord(uint64_t number, std::vector<uint8_t> bytes) {
  bytes.resize(recordSize_, 0);
  // Records name themselves in their header, as NTFS 3.1 writes them.
  if (std::memcmp(bytes.data(), "FILE", 4) == 0 && ReadLe32(bytes.data() + 0x2C) == 0) {
    Put32(bytes, 0x2C, static_cast<uint32_t>(number));
  }
  records_[number] = std::move(bytes);
}

// Supplies records that have no explicit entry; record 0 never comes from the generator.
void SyntheticVolume::SetGenerator(std::function<std::vector<uint8_t>(uint64_t)> generator) {
  generator_ = std::move(generator);
}

// Read copies clusters last, so a cluster that overlaps the MFT or the boot sector hides their
// bytes.
void SyntheticVolume::SetCluster(uint64_t cluster, std::vector<uint8_t> bytes) {
  bytes.resize(ClusterBytes(), 0);
  clusters_[cluster] = std::move(bytes);
}

// at() throws std::out_of_range for offsets past the 512-byte boot sector.
void SyntheticVolume::SetBootByte(size_t offset, uint8_t value) { boot_.at(offset) = value; }

void SyntheticVolume::SetUnreadable(uint64_t offset, uint64_t length) { unreadable_.emplace_back(offset, length); }

// Uses a half-open overlap test. An unreadable range [100, 150) and a 20-byte read at 140 overlap
// because 140 < 150 and 100 < 160.
bool SyntheticVolume::IsUnreadable(uint64_t offset, uint64_t length) const {
  for (const auto& [start, size] : unreadable_) {
    if (offset < start + size && start < offset + length) return true;
  }
  return false;
}

// An explicit record wins over the generator, and a number with neither reads as zeros, without
// the FILE signature.
std::vector<uint8_t> SyntheticVolume::RecordBytes(uint64_t number) const {
  if (const auto it = records_.find(number); it != records_.end()) return it->second;
  if (generator_ && number != 0) {
    std::vector<uint8_t> bytes = generator_(number);
    bytes.resize(recordSize_, 0);
    return bytes;
  }
  return std::vector<uint8_t>(recordSize_, 0);
}

// Fills the window with zeros, then overlays the boot sector, the MFT records it touches and each
// stored cluster in ascending order; later overlays win. lastRecord rounds up so that a partly
// covered record is copied. For example, reading 512 bytes from mftStart + 1536 with 1024-byte
// records copies record 1 only, since the loop runs up to but not including 2.
void SyntheticVolume::Read(uint64_t offset, uint8_t* buffer, size_t length) const {
  std::memset(buffer, 0, length);
  const uint64_t end = offset + length;
  auto copyRange = [&](uint64_t start, const std::vector<uint8_t>& bytes) {
    const uint64_t from = std::max(start, offset);
    const uint64_t to = std::min(start + bytes.size(), end);
    if (from < to) std::memcpy(buffer + (from - offset), bytes.data() + (from - start), static_cast<size_t>(to - from));
  };
  copyRange(0, boot_);
  const uint64_t mftStart = layout_.mftCluster * ClusterBytes();
  const uint64_t mftEnd = mftStart + layout_.recordCount * recordSize_;
  if (offset < mftEnd && end > mftStart) {
    const uint64_t firstRecord = (std::max(offset, mftStart) - mftStart) / recordSize_;
    const uint64_t lastRecord = (std::min(end, mftEnd) - mftStart + recordSize_ - 1) / recordSize_;
    for (uint64_t number = firstRecord; number < lastRecord; ++number) {
      copyRange(mftStart + number * recordSize_, RecordBytes(number));
    }
  }
  for (const auto& [cluster, bytes] : clusters_) copyRange(cluster * ClusterBytes(), bytes);
}

// The count is in 512-byte units, whatever sector size the layout declares.
uint64_t SyntheticVolume::TotalSourceSectors() const { return layout_.totalClusters * ClusterBytes() / 512; }

// The reader gets its own copy of the volume, and the source is attached with 512-byte sectors.
std::unique_ptr<SectorSource> SyntheticVolume::MakeSource(uint64_t* reads) const {
  auto source = std::make_unique<SectorSource>();
  source->Attach(std::make_unique<SyntheticReader>(std::make_shared<const SyntheticVolume>(*this), reads),
                 TotalSourceSectors(), 512);
  return source;
}

// Returns the whole image as one buffer built through Read, for tests that parse the bytes
// directly.
std::vector<uint8_t> SyntheticVolume::Bytes() const {
  std::vector<uint8_t> bytes(static_cast<size_t>(TotalSourceSectors() * 512));
  Read(0, bytes.data(), bytes.size());
  return bytes;
}

}  // namespace pictorix::test
