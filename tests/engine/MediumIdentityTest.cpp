// A medium's identity: the file-system serial read from real boot sectors,
// the text kept beside a scan, and what counts as the same medium.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/MediumIdentity.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

// Needs mkfs.vfat to be on the path. Each image gets a chosen volume id, which must come back as
// "FAT:" followed by the same eight hex digits.
TEST(MediumIdentity, FileSystemSerialsOfRealVolumes) {
  test::TempDir dir;
  const struct {
    const char* command;
    const char* serial;
  } cases[] = {
      {"mkfs.vfat -F 12 -i 1A2B3C4D -C {} 1024", "FAT:1A2B3C4D"},
      {"mkfs.vfat -F 16 -i 0BADCAFE -C {} 20480", "FAT:0BADCAFE"},
      {"mkfs.vfat -F 32 -i DEADBEEF -C {} 40960", "FAT:DEADBEEF"},
  };
  for (const auto& each : cases) {
    const std::string image = dir.File("v.img");
    // Each pass starts with no file at the image path, so mkfs creates it afresh.
    std::filesystem::remove(image);
    std::string command = each.command;
    // The path is quoted so that a folder with spaces stays one argument to the command.
    command.replace(command.find("{}"), 2, "'" + image + "'");
    std::string output;
    ASSERT_EQ(test::RunCommand(command, &output), 0) << output;
    const MediumIdentity identity = IdentifyMedium(image, 0, 0);
    EXPECT_TRUE(identity.known);
    EXPECT_EQ(identity.fileSystemSerial, each.serial) << each.command;
    EXPECT_EQ(identity.size, std::filesystem::file_size(image));
  }
  std::vector<uint8_t> ntfs(512, 0);
  // A minimal NTFS boot sector holds only the signature at offset 3 and eight serial bytes at
  // 0x48.
  std::memcpy(ntfs.data() + 3, "NTFS    ", 8);
  for (int i = 0; i < 8; ++i) ntfs[0x48 + i] = static_cast<uint8_t>(0x10 + i);
  // The serial is read little-endian, so the bytes 0x10..0x17 print as 1716151413121110.
  EXPECT_EQ(FileSystemSerialOf(ntfs.data(), ntfs.size()), "NTFS:1716151413121110");
  // 0x40 bytes end before offset 0x48, so no serial is read.
  EXPECT_EQ(FileSystemSerialOf(ntfs.data(), 0x40), "");  // too short to hold it
  // Without a known signature the serial is empty.
  EXPECT_EQ(FileSystemSerialOf(std::vector<uint8_t>(512, 0).data(), 512), "");
}

TEST(MediumIdentity, TextFormRoundTripsAndSameMediumRules) {
  MediumIdentity card;
  card.known = true;
  card.size = 4096;
  card.headHash = 0x0123456789ABCDEFull;
  card.fileSystemSerial = "FAT:DEADBEEF";
  card.deviceSerial = "Reader 1\tx";
  MediumIdentity back;
  ASSERT_TRUE(ParseMediumIdentity(FormatMediumIdentity(card), back));
  EXPECT_EQ(back.size, card.size);
  EXPECT_EQ(back.headHash, card.headHash);
  EXPECT_EQ(back.fileSystemSerial, card.fileSystemSerial);
  // The tab and the space both become underscores in the text form, so the device serial does not
  // come back unchanged.
  EXPECT_EQ(back.deviceSerial, "Reader_1_x");

  MediumIdentity other = card;
  EXPECT_TRUE(SameMedium(card, other));
  other.deviceSerial.clear();  // a serial counts only when both sides have one
  EXPECT_TRUE(SameMedium(card, other));
  other.deviceSerial = "Reader 2";
  EXPECT_FALSE(SameMedium(card, other));
  other = card;
  other.headHash ^= 1;
  EXPECT_FALSE(SameMedium(card, other));
  other = card;
  other.size += 512;
  EXPECT_FALSE(SameMedium(card, other));
  other = card;
  other.fileSystemSerial = "FAT:DEADBEEE";
  EXPECT_FALSE(SameMedium(card, other));
  // A known identity never matches an unknown one, but two unknown identities do match.
  EXPECT_FALSE(SameMedium(card, MediumIdentity{}));
  EXPECT_TRUE(SameMedium(MediumIdentity{}, MediumIdentity{}));
  MediumIdentity unknown;
  // An unknown identity still round-trips through text and stays unknown.
  EXPECT_TRUE(ParseMediumIdentity(FormatMediumIdentity(MediumIdentity{}), unknown));
  EXPECT_FALSE(unknown.known);
}

}  // namespace
}  // namespace pictorix
