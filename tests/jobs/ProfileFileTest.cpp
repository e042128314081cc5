/*
 * Tests the INI-style profile reader and writer. The reader's lookups follow Windows rules for
 * case, spaces, quotes, duplicates, comments and byte encodings, its section reads keep order and
 * duplicates, and size caps bound hostile input. The writer changes one key's line while keeping
 * every other byte and the file's encoding. Raw byte strings, including UTF-16 with byte-order
 * marks, go straight to Parse or are written to temporary files and loaded. Writer cases check the
 * pure text function first, then the file function, including refusals that must leave the file as
 * it was.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/jobs/ProfileFile.h"
#include "app/jobs/ProfileFileText.h"
#include "app/jobs/ProfileFileWriter.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using namespace std::string_literals;

// A fresh profile per call, so no case sees sections parsed by an earlier one.
ProfileFile Parsed(std::string_view bytes) {
  ProfileFile profile;
  profile.Parse(bytes);
  return profile;
}

// Writes the FF FE mark, then each 16-bit unit low byte first, so U+00E9 becomes the bytes E9 00.
std::string Utf16Le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Same units in big-endian order after an FE FF mark, so U+00E9 becomes 00 E9.
std::string Utf16Be(std::u16string_view text) {
  std::string bytes = "\xFE\xFF";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Returns the file's raw bytes as a string, so comparisons include any byte-order mark and CR
// bytes.
std::string FileText(const std::string& path) {
  const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

TEST(ProfileFile, LookupFollowsTheWindowsRules) {
  struct Case {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  };
  // Each row is file text, a lookup and its result; std::nullopt means no value, which differs
  // from the empty string a line without '=' yields. The NUL row needs the s suffix, or the
  // literal would end at its NUL. In the duplicate-section row, j sits only in the second [S], so
  // only the first section of a name is searched.
  const Case cases[] = {
      {"plain", "[S]\nk=v\n", "S", "k", "v"},
      {"spaces around key and value", "[S]\n  k \t=  v w \t\n", "S", "k", "v w"},
      {"split at the first =", "[S]\nk=a=b=c\n", "S", "k", "a=b=c"},
      {"line without = has an empty value", "[S]\nlonely line\n", "S", "lonely line", ""},
      {"section and key ignore case", "[Messages]\nMSG0101=x\n", "mESSAGES", "msg0101", "x"},
      {"first of a duplicate key", "[S]\nk=first\nk=second\n", "S", "k", "first"},
      {"first of a duplicate section", "[S]\nk=1\n[S]\nk=2\nj=3\n", "S", "j", std::nullopt},
      {"missing key", "[S]\nk=v\n", "S", "x", std::nullopt},
      {"missing section", "[S]\nk=v\n", "T", "k", std::nullopt},
      {"lines before any section belong to none", "k=v\n[S]\n", "S", "k", std::nullopt},
      {"comment lines are skipped", "[S]\n;k=v\n  ; k=w\n", "S", ";k", std::nullopt},
      {"blank lines and CRLF", "\r\n[S]\r\n\r\nk=v\r\n", "S", "k", "v"},
      {"spaces in the header", "  [ S ]  trailing\nk=v\n", "S", "k", "v"},
      {"header runs to the last ]", "[a]b]\nk=v\n", "a]b", "k", "v"},
      {"a [ without ] is a line", "[S]\n[k=v\n", "S", "[k", "v"},
      {"double quotes removed", "[S]\nk=\"quoted\"\n", "S", "k", "quoted"},
      {"single quotes removed", "[S]\nk='quoted'\n", "S", "k", "quoted"},
      {"unmatched quotes stay", "[S]\nk=\"half\n", "S", "k", "\"half"},
      {"last line without end", "[S]\nk=v", "S", "k", "v"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
      {"Ctrl-Z is trimmed", "[S]\nk=v\x1a\n", "S", "k", "v"},
      {"NUL ends a line", "[S]\nk=v\0j=w\n"s, "S", "j", "w"},
      {"malformed UTF-8 becomes U+FFFD", "[S]\nk=a\xFF\n", "S", "k", "a\xEF\xBF\xBD"},
      {"UTF-16LE", Utf16Le(u"[S]\r\nk=\u00e9t\u00e9\r\n"), "S", "k", "\xC3\xA9t\xC3\xA9"},
      {"UTF-16BE", Utf16Be(u"[S]\nk=v\n"), "S", "k", "v"},
      {"UTF-16 odd last byte dropped", Utf16Le(u"[S]\nk=v") + "\x41", "S", "k", "v"},
  };
  // Each row parses on its own, and the row's label is printed when it fails.
  for (const Case& c : cases) {
    EXPECT_EQ(Parsed(c.file).GetString(c.section, c.key), c.expected) << c.what;
  }
}

TEST(ProfileFile, SectionReadKeepsOrderAndDuplicates) {
  // "=skipped" has an empty key and is dropped, ";c" is a comment, "no equals" stays with hasValue
  // false, and both k lines are kept, unlike GetString which returns the first.
  const ProfileFile profile = Parsed("[A]\nk=1\nno equals\nx=a=b\n=skipped\n;c\nk=2\n[B]\nz=9\n");
  const std::vector<ProfileEntry> expected = {
      {"k", "1", true}, {"no equals", "", false}, {"x", "a=b", true}, {"k", "2", true}};
  // "a" finds "[A]" because section names ignore case.
  EXPECT_EQ(profile.GetSection("a"), expected);
  EXPECT_TRUE(profile.GetSection("missing").empty());
  EXPECT_EQ(profile.GetSectionNames(), (std::vector<std::string>{"A", "B"}));
  // Quotes stay in a section read, as the Windows call leaves them.
  EXPECT_EQ(Parsed("[S]\nk=\"q\"\n").GetSection("S")[0].value, "\"q\"");
}

TEST(ProfileFile, HostileSizesAreCapped) {
  // A section read stops before the first line that does not fit whole.
  std::string section = "[S]\n";
  for (int i = 0; i < 200; ++i) {  // appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on "k" + a temporary
    section += "k";
    section += std::to_string(i);
    section += "=" + std::string(1000, 'v') + "\n";
  }
  const std::vector<ProfileEntry> entries = Parsed(section).GetSection("S");
  ASSERT_FALSE(entries.empty());
  // Counts each entry as key, '=', value and a terminator, plus one final terminator: k0 with 1000
  // v's costs 2+1+1000+1 = 1004 bytes.
  size_t used = 1;
  for (const ProfileEntry& entry : entries) used += entry.key.size() + 1 + entry.value.size() + 1;
  EXPECT_LE(used, kMaxSectionBytes);
  const std::string nextKey = std::string("k").append(std::to_string(entries.size()));  // the first line left out
  // Adding the first omitted line would pass the cap, so the read stopped exactly at the first
  // line that did not fit whole.
  EXPECT_GT(used + nextKey.size() + 1 + 1000 + 1, kMaxSectionBytes);
  // The last kept entry is whole, not cut inside its value.
  EXPECT_EQ(entries.back().value.size(), 1000u);

  std::string names;
  // Two thousand headers far exceed the names cap; the same count applies, each name plus a
  // terminator, plus one final terminator.
  for (int i = 0; i < 2000; ++i) {
    names += "[section";
    names += std::to_string(i);
    names += "]\n";
  }
  const std::vector<std::string> sectionNames = Parsed(names).GetSectionNames();
  size_t namesUsed = 1;
  for (const std::string& name : sectionNames) namesUsed += name.size() + 1;
  EXPECT_LE(namesUsed, kMaxSectionNamesBytes);
  // More than 100 names means the cap trims the list instead of returning nothing.
  EXPECT_GT(sectionNames.size(), 100u);

  // A file is parsed only up to the read cap.
  test::TempDir dir;
  // The newline run pushes "last=2" past the read cap, while "first=1" lies within it.
  std::string big = "[S]\nfirst=1\n" + std::string(kMaxProfileFileBytes, '\n') + "last=2\n";
  test::WriteFileBytes(dir.File("big.ini"), Bytes(big));
  ProfileFile profile;
  ASSERT_EQ(profile.Load(dir.File("big.ini")), kSuccess);
  EXPECT_EQ(profile.GetString("S", "first"), "1");
  EXPECT_EQ(profile.GetString("S", "last"), std::nullopt);
}

TEST(ProfileFile, MissingFileIsEmpty) {
  test::TempDir dir;
  ProfileFile profile;
  profile.Parse("[S]\nk=v\n");
  // A failed load also discards what the earlier Parse held, so no stale sections survive.
  EXPECT_EQ(profile.Load(dir.File("none.ini")), kErrorFileNotFound);
  EXPECT_FALSE(profile.HasSection("S"));
  EXPECT_TRUE(profile.GetSectionNames().empty());
}

TEST(ProfileFileWriter, ChangesOneLineAndKeepsTheRest) {
  struct Case {
    const char* what;
    const char* before;
    const char* after;
  };
  // All rows set D/Default to "new". An existing line keeps its key's spelling and loses its
  // spaces. A new key goes after the section's last non-blank line. A missing section is appended
  // after a blank line, ending an unterminated last line first. The file's CRLF or LF style is
  // kept.
  const Case cases[] = {
      {"replace, keeping comments and blank lines", "; top\n\n[D]\n; note\n  default = old \nx=1\n",
       "; top\n\n[D]\n; note\ndefault=new\nx=1\n"},
      {"add to a section before the next one", "[D]\na=1\n\n[L]\nb=2\n", "[D]\na=1\nDefault=new\n\n[L]\nb=2\n"},
      {"add under an empty header", "[D]\n[L]\n", "[D]\nDefault=new\n[L]\n"},
      {"CRLF line keeps its CR", "[D]\r\nDefault=old\r\n", "[D]\r\nDefault=new\r\n"},
      {"add a missing section at the end", "[L]\nb=2", "[L]\nb=2\n\n[D]\nDefault=new\n"},
      {"empty file", "", "[D]\nDefault=new\n"},
      {"CRLF file gets CRLF lines", "[L]\r\nb=2\r\n", "[L]\r\nb=2\r\n\r\n[D]\r\nDefault=new\r\n"},
      {"first of duplicate sections and keys", "[d]\nDEFAULT=a\ndefault=b\n[D]\nDefault=c\n",
       "[d]\nDEFAULT=new\ndefault=b\n[D]\nDefault=c\n"},
      {"a line without = is the key", "[D]\nDefault\n", "[D]\nDefault=new\n"},
      {"comment that looks like the key", "[D]\n;Default=x\n", "[D]\n;Default=x\nDefault=new\n"},
      {"key before any section is not in it", "Default=x\n[E]\n", "Default=x\n[E]\n\n[D]\nDefault=new\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetProfileStringInText(c.before, "D", "Default", "new"), c.after) << c.what;
  }
}

TEST(ProfileFileWriter, WritesFilesAtomicallyInTheirEncoding) {
  test::TempDir dir;
  const std::string path = dir.File("config.ini");

  // Created when missing, then read back.
  ASSERT_EQ(WriteProfileString(path, "DefaultLanguage", "Default", "Deutsch"), kSuccess);
  ProfileFile profile;
  ASSERT_EQ(profile.Load(path), kSuccess);
  EXPECT_EQ(profile.GetString("DefaultLanguage", "Default"), "Deutsch");
  // The write goes through a ".tmp" file that must be gone once the write succeeds.
  EXPECT_FALSE(PathExists(path + ".tmp"));

  // A UTF-16 file stays UTF-16 with its byte-order mark; a UTF-8 one keeps its mark.
  test::WriteFileBytes(path, Bytes(Utf16Le(u"[L]\r\nx=\u00e9\r\n")));
  // The UTF-8 value is stored as UTF-16, and the new line takes the file's CRLF.
  ASSERT_EQ(WriteProfileString(path, "L", "y", "\xC3\xBC"), kSuccess);
  EXPECT_EQ(FileText(path), Utf16Le(u"[L]\r\nx=\u00e9\r\ny=\u00fc\r\n"));
  test::WriteFileBytes(path, Bytes("\xEF\xBB\xBF[L]\nx=1\n"));
  ASSERT_EQ(WriteProfileString(path, "L", "x", "2"), kSuccess);
  EXPECT_EQ(FileText(path), "\xEF\xBB\xBF[L]\nx=2\n");

  // Malformed UTF-8 on other lines is kept byte for byte.
  test::WriteFileBytes(path, Bytes("[L]\nbad=\xFF\xFE\x80\nx=1\n"));
  ASSERT_EQ(WriteProfileString(path, "L", "x", "2"), kSuccess);
  EXPECT_EQ(FileText(path), "[L]\nbad=\xFF\xFE\x80\nx=2\n");
}

TEST(ProfileFileWriter, RefusesWhatWouldBreakTheFile) {
  test::TempDir dir;
  const std::string path = dir.File("config.ini");
  test::WriteFileBytes(path, Bytes("[D]\nDefault=English\n"));
  struct Case {
    std::string section, key, value;
  };
  // Refused: line breaks or NUL in a value; '=' or a leading ';', '[' or space in a key; empty key
  // or section; ']' or a newline in a section name.
  const Case refused[] = {
      {"D", "Default", "a\nb"}, {"D", "Default", "a\rb"}, {"D", "Default", "a\0b"s}, {"D", "De=fault", "x"},
      {"D", ";Default", "x"},   {"D", "[Default", "x"},   {"D", " Default", "x"}, {"D", "", "x"},
      {"D]", "Default", "x"},   {"", "Default", "x"},     {"D\n", "Default", "x"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(WriteProfileString(path, c.section, c.key, c.value), kErrorInvalidParameter) << c.key << c.value;
  }
  // No refused call may touch the file.
  EXPECT_EQ(FileText(path), "[D]\nDefault=English\n");

  // Larger than the read cap: left untouched, before or after the change.
  test::WriteFileBytes(path, Bytes("[D]\n" + std::string(kMaxProfileFileBytes, ';')));
  EXPECT_EQ(WriteProfileString(path, "D", "Default", "x"), kErrorFileTooLarge);
  EXPECT_EQ(FileText(path).size(), kMaxProfileFileBytes + 4);
  // At cap − 6 bytes, adding "Default=x\n" (10 bytes) would make cap + 4, so this write is refused
  // too and the size stays.
  test::WriteFileBytes(path, Bytes("[D]\n" + std::string(kMaxProfileFileBytes - 10, ';')));
  EXPECT_EQ(WriteProfileString(path, "D", "Default", "x"), kErrorFileTooLarge);
  EXPECT_EQ(FileText(path).size(), kMaxProfileFileBytes - 6);

  // A missing parent folder gives some error; which one is not fixed here.
  EXPECT_NE(WriteProfileString(dir.File("no/such/folder/config.ini"), "D", "Default", "x"), kSuccess);
}

}  // namespace
}  // namespace pictorix
