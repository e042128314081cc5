// Names of FAT entries as Windows shows them: short names with their case
// flags, long names only when the whole sequence belongs to the short entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fat/FatEntryName.h"
#include "fat/format/FatDirectoryEntry.h"
#include "platform/LittleEndian.h"
#include "platform/TextCodec.h"
#include "support/FatEntryBuilder.h"

namespace pictorix {
namespace {

using Entry = test::FatEntryBytes;

// Builds an archive entry with cluster, size and timestamps all zero; byte 12 holds the case flags
// that lower the base name or the extension.
Entry ShortEntry(const char* bytes, uint8_t caseFlags = 0) {
  Entry entry = test::FatShortEntry(bytes, kFatAttrArchive, 0, 0, {0, 0});
  entry[12] = caseFlags;
  return entry;
}

TEST(FatEntryName, ShortNamesFollowTheCaseFlags) {
  struct Case {
    const char* bytes;
    uint8_t flags;
    const char* name;
  };
  // Padding blanks are trimmed and a dot is added only when the extension is not empty. A leading
  // 0xE5 shows as '!', and a leading 0x05 is read as the byte 0xE5 itself. Case flags lower only
  // the part they name.
  const Case cases[] = {
      {"IMG_1002JPG", 0, "IMG_1002.JPG"},  // a camera's names stay upper-case
      {"100CANON   ", 0, "100CANON"},
      {"\xE5MG_1002JPG", 0, "!MG_1002.JPG"},  // the lost first byte of a deleted entry
      {"\xE5OTO    JPG", kFatLowerCaseBase | kFatLowerCaseExtension, "!oto.jpg"},
      {"PHOTO   JPG", kFatLowerCaseBase | kFatLowerCaseExtension, "photo.jpg"},
      {"ABC     JPG", kFatLowerCaseBase, "abc.JPG"},
      {"MIXED   JPG", kFatLowerCaseExtension, "MIXED.jpg"},
      {"README     ", kFatLowerCaseBase, "readme"},
      {"MY      DIR", 0, "MY.DIR"},  // folders keep their extension too
      {"\x05" "BC     TXT", kFatLowerCaseBase | kFatLowerCaseExtension, "\xCF\x83" "bc.txt"},  // 0x05 is 0xE5
      {"CAF\x90    TXT", 0, "CAF\xC3\x89.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(FatShortName(ShortEntry(c.bytes, c.flags).data()), c.name) << c.bytes;
}

std::vector<Entry> LongPieces(const std::u16string& name, const Entry& shortEntry) {
  return test::FatLongNameEntries(name, shortEntry);
}

// Every piece must be accepted in the given order before FatEntryName chooses between the long and
// the short name.
std::string NameOf(const std::vector<Entry>& pieces, const Entry& shortEntry) {
  FatLongNameBuffer buffer;
  for (const Entry& piece : pieces) EXPECT_TRUE(buffer.AddPiece(piece.data()));
  return FatEntryName(buffer, shortEntry.data());
}

TEST(FatEntryName, LongNameOnlyWhenTheWholeSequenceBelongsToTheEntry) {
  const Entry shortEntry = ShortEntry("AVERYL~1JPG");
  const std::u16string name = u"A very long file name.jpg";  // two pieces
  const std::vector<Entry> whole = LongPieces(name, shortEntry);
  ASSERT_EQ(whole.size(), 2u);

  Entry deletedShort = shortEntry;
  deletedShort[0] = kFatDeletedMark;
  std::vector<Entry> deletedWhole = whole;
  // Overwriting the order byte of every piece leaves only the checksum to tie the name to its
  // entry.
  for (Entry& piece : deletedWhole) piece[0] = kFatDeletedMark;

  std::vector<Entry> deletedWrongChecksum = deletedWhole;
  // XOR with 0x5A changes every piece's checksum the same way, so the pieces still agree with each
  // other but not with the entry.
  for (Entry& piece : deletedWrongChecksum) piece[kFatEntryLongNameChecksum] ^= 0x5A;
  std::vector<Entry> wrongChecksum = whole;
  for (Entry& piece : wrongChecksum) piece[kFatEntryLongNameChecksum] ^= 0x5A;
  std::vector<Entry> mixedChecksum = whole;
  // Flipping one bit in the second piece only means the two pieces disagree.
  mixedChecksum[1][kFatEntryLongNameChecksum] ^= 1;
  const std::vector<Entry> firstWiped = {whole[1]};  // only the piece with order 1 is left
  const std::vector<Entry> swapped = {whole[1], whole[0]};
  const std::vector<Entry> deletedFirstWiped = {deletedWhole[1]};
  // A three-piece name whose middle piece is gone.
  const std::vector<Entry> three = LongPieces(u"A much longer file name here.jpg", shortEntry);
  const std::vector<Entry> gap = {three[0], three[2]};

  struct Case {
    const char* what;
    std::vector<Entry> pieces;
    Entry shortEntry;
    std::string name;
  };
  // Every rejected long name falls back to the short name, which starts with '!' when the entry is
  // deleted.
  const Case cases[] = {
      {"whole and matching", whole, shortEntry, "A very long file name.jpg"},
      {"deleted, whole and matching", deletedWhole, deletedShort, "A very long file name.jpg"},
      {"wrong checksum", wrongChecksum, shortEntry, "AVERYL~1.JPG"},
      {"pieces of two names", mixedChecksum, shortEntry, "AVERYL~1.JPG"},
      {"first pieces wiped", firstWiped, shortEntry, "AVERYL~1.JPG"},
      {"out of order", swapped, shortEntry, "AVERYL~1.JPG"},
      {"a piece missing", gap, shortEntry, "AVERYL~1.JPG"},
      {"deleted, first pieces wiped", deletedFirstWiped, deletedShort, "!VERYL~1.JPG"},
      {"deleted, wrong checksum", deletedWrongChecksum, deletedShort, "!VERYL~1.JPG"},
      {"another entry's name", whole, ShortEntry("OTHER   JPG"), "OTHER.JPG"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameOf(c.pieces, c.shortEntry), c.name) << c.what;
}

TEST(FatEntryName, RoomForTheLongestName) {
  const Entry shortEntry = ShortEntry("LONGES~1TXT");
  std::u16string name(251, u'x');
  // 251 + 4 = 255 units, and 255 / 13 rounds up to 20 pieces.
  name += u".txt";  // 255 units: 20 pieces
  const std::vector<Entry> pieces = LongPieces(name, shortEntry);
  ASSERT_EQ(pieces.size(), 20u);
  EXPECT_EQ(NameOf(pieces, shortEntry), Utf16ToUtf8(name));
  FatLongNameBuffer buffer;
  for (const Entry& piece : pieces) buffer.AddPiece(piece.data());
  // After 20 pieces (260 units) the buffer refuses another and reports false.
  EXPECT_FALSE(buffer.AddPiece(pieces.back().data()));  // a 21st piece has no room
}

}  // namespace
}  // namespace pictorix
