/*
 * Checks how a record's name and flags decide its category, icon, visibility and preview target,
 * and also checks the time formatting and the limits of record names and relation keys. Each case
 * builds a record through FileNamed, so only the name, the intact flag and the folder flag vary.
 */
#include <gtest/gtest.h>

#include "engine/FileCategory.h"
#include "platform/FileTime.h"

namespace pictorix {
namespace {

// A zeroed record with intact 1 and folder 0 by default, so the extension alone decides unless a
// test passes otherwise.
FoundFileRecord FileNamed(const std::string& name, int intact = 1, int folder = 0) {
  FoundFileRecord record {};
  SetRecordName(record, name);
  record.intact = intact;
  record.isDirectory = folder;
  return record;
}

TEST(FileCategory, CategoriesAndIconsFollowTheExtension) {
  struct Case {
    const char* name;
    FileCategory category;
    const char* icon;
  };
  const Case cases[] = {
      {"a.rm", FileCategory::kAudio, "FileIcon/music.png"},  // audio is tested before video
      {"x.p", FileCategory::kPhoto, "FileIcon/image.png"},   // substring of the photo list
      {"IMG_0001.JPG", FileCategory::kPhoto, "FileIcon/image.png"},
      {"clip.mkv", FileCategory::kVideo, "FileIcon/video.png"},
      {"report.docx", FileCategory::kDocument, "FileIcon/doc.png"},
      {"backup.tar.gz", FileCategory::kArchive, "FileIcon/zip.png"},
      {"setup.exe", FileCategory::kOthers, "FileIcon/exe.png"},
      {"README", FileCategory::kOthers, "FileIcon/default.png"},
      {"trailing.", FileCategory::kOthers, "FileIcon/default.png"},
      {"IMG_1234.HEIC", FileCategory::kPhoto, "FileIcon/image.png"},
      {"photo.avif", FileCategory::kPhoto, "FileIcon/image.png"},
      {"clip.avi", FileCategory::kVideo, "FileIcon/video.png"},  // a whole entry of video, not a part of "avif"
      {"song.ra", FileCategory::kAudio, "FileIcon/music.png"},   // a whole entry of audio, not a part of "raf"
      {"song.flac", FileCategory::kAudio, "FileIcon/music.png"},
      {"voice.opus", FileCategory::kAudio, "FileIcon/music.png"},
      {"screen.webm", FileCategory::kVideo, "FileIcon/video.png"},
      {"camera.m2ts", FileCategory::kVideo, "FileIcon/video.png"},
  };
  // CategoryOf sees only the extension while IconFor sees the whole record, so both are checked
  // per case; "setup.exe" shows that the icon can be more specific than the category.
  for (const Case& c : cases) {
    const FoundFileRecord record = FileNamed(c.name);
    EXPECT_EQ(CategoryOf(ExtensionOf(c.name)), c.category) << c.name;
    EXPECT_EQ(IconFor(record), c.icon) << c.name;
  }
  // An intact value of 0 on a photo gives the error icon, but a folder gets the folder icon even
  // with intact 0 and a photo extension.
  EXPECT_EQ(IconFor(FileNamed("bad.jpg", 0)), "FileIcon/image_error.png");
  EXPECT_EQ(IconFor(FileNamed("Photos.jpg", 0, 1)), "FileIcon/folder.png");
  EXPECT_STREQ(CategoryFolderName(FileCategory::kOthers), "others");
}

// Only a photo that is not intact is hidden; a damaged audio file, a name with no extension and a
// folder all stay visible.
TEST(FileCategory, OnlyPhotosThatContradictTheirTypeAreHidden) {
  EXPECT_FALSE(IsVisible(FileNamed("bad.jpg", 0)));
  EXPECT_TRUE(IsVisible(FileNamed("bad.mp3", 0)));
  EXPECT_TRUE(IsVisible(FileNamed("noext", 0)));
  EXPECT_TRUE(IsVisible(FileNamed("dir.jpg", 0, 1)));
  EXPECT_TRUE(IsVisible(FileNamed("good.jpg", 1)));
}

// Media and pictures are written to fixed file names for preview, while a pdf is read into memory.
TEST(FileCategory, PreviewTargets) {
  EXPECT_EQ(PreviewTargetOf("mp3"), PreviewTarget::kMediaFile);
  EXPECT_EQ(PreviewTargetOf("mov"), PreviewTarget::kMediaFile);
  EXPECT_EQ(PreviewTargetOf("png"), PreviewTarget::kPictureFile);
  EXPECT_EQ(PreviewTargetOf("pdf"), PreviewTarget::kMemory);
  EXPECT_STREQ(PreviewFileName(PreviewTarget::kMediaFile), "tmp.avi");
  EXPECT_STREQ(PreviewFileName(PreviewTarget::kPictureFile), "tmp.jpg");
}

TEST(FileCategory, TimesAndNames) {
  // A zero time formats as a fixed placeholder of spaces and dashes, not as a date.
  EXPECT_EQ(FormatRecordTime(0), "    ----    ");
  // Month and day are not zero-padded but hours, minutes and seconds are: 2024-03-09 08:05:07
  // gives "2024-3-9 08:05:07".
  EXPECT_EQ(FormatRecordTime(FileTimeFromCalendar({2024, 3, 9, 8, 5, 7, 0})), "2024-3-9 08:05:07");
  // A leap day with 990 ms survives the round trip, so milliseconds are kept.
  const CalendarTime back = CalendarFromFileTime(FileTimeFromCalendar({2000, 2, 29, 23, 59, 58, 990}));
  EXPECT_EQ(back.day, 29);
  EXPECT_EQ(back.millisecond, 990);
  EXPECT_EQ(FileTimeFromCalendar({1980, 13, 1, 0, 0, 0, 0}), 0u);  // damaged FAT dates give no time

  FoundFileRecord record {};
  // A 304-byte name is cut to 259 bytes.
  SetRecordName(record, std::string(300, 'a') + ".jpg");
  EXPECT_EQ(RecordName(record).size(), 259u);
  // The 258 bytes plus the two-byte character make 260, which is over 259, so the whole character
  // is dropped rather than split.
  SetRecordName(record, std::string(258, 'a') + "\xC3\xA9");  // a two-byte character does not fit
  EXPECT_EQ(RecordName(record), std::string(258, 'a'));
  // The parent goes in the upper 32 bits and the child in the lower: (2 << 32) | 20.
  EXPECT_EQ(MakeRelationKey(2, 20), (uint64_t{2} << 32) | 20u);
  // A parent of -1 comes back as -1, so the upper half is read as a signed 32-bit value.
  EXPECT_EQ(RelationParent(MakeRelationKey(1, -1)), -1);
}

}  // namespace
}  // namespace pictorix
