/*
 * Checks the text conversions: UTF-16 to UTF-8 and back, and U+FFFD in place of malformed input.
 * It also covers UTF-16LE read from an odd address, code page 437 high bytes, and cuts of UTF-8
 * text and file names that never split a character.
 */
#include <gtest/gtest.h>

#include "platform/TextCodec.h"

namespace pictorix {
namespace {

TEST(TextCodec, Utf16RoundTripIncludingSurrogatePairs) {
  // The last character lies above U+FFFF, so it is a surrogate pair in UTF-16 and four bytes in
  // UTF-8.
  std::u16string text = u"Fotos \u00e9t\u00e9 \U0001F4F7.jpg";
  std::string utf8 = Utf16ToUtf8(text);
  EXPECT_EQ(utf8, "Fotos \xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xB7.jpg");
  EXPECT_EQ(Utf8ToUtf16(utf8), text);
}

TEST(TextCodec, MalformedInputBecomesReplacementCharacter) {
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  // A high surrogate with no low one becomes U+FFFD, which is three bytes in UTF-8.
  EXPECT_EQ(Utf16ToUtf8(std::u16string_view(lone, 3)), "a\xEF\xBF\xBD" "b");
  // An invalid byte is replaced by one U+FFFD, and decoding carries on at the next byte.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  // The overlong form is rejected byte by byte, which gives two replacements.
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong "/"
}

TEST(TextCodec, Utf16LeBytesAreUnaligned) {
  const uint8_t bytes[] = {0, 'A', 0, 0xE9, 0};
  // bytes + 1 starts at an odd address; the count 2 is in UTF-16 units, so four bytes are read.
  EXPECT_EQ(Utf16LeBytesToUtf8(bytes + 1, 2), "A\xC3\xA9");
}

TEST(TextCodec, Cp437HighBytes) {
  // ASCII passes through unchanged, and each high byte becomes a two-byte UTF-8 sequence.
  EXPECT_EQ(Cp437ToUtf8("\x80\x81X\xE1\xFF"), "\xC3\x87\xC3\xBCX\xC3\x9F\xC2\xA0");
}

TEST(TextCodec, TruncateStopsAtCharacterBoundary) {
  std::string text = "ab\xC3\xA9";  // 4 bytes, last character 2 bytes
  // A limit of 3 would cut the two-byte character in half, so the whole character is dropped.
  EXPECT_EQ(TruncateUtf8(text, 3), "ab");
  EXPECT_EQ(TruncateUtf8(text, 4), text);
  EXPECT_EQ(TruncateUtf8(text, 0), "");
}

TEST(TextCodec, NameCutsKeepTheExtensionAtACharacterBoundary) {
  std::string cjk;
  for (int i = 0; i < 116; ++i) cjk += "\xE5\x86\x99";  // 116 three-byte characters
  struct Case {
    const char* what;
    std::string name;
    size_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {"fits", "photo.jpg", 259, "photo.jpg"},
      // 259 - 4 = 255 bytes of base: 85 whole characters (255 bytes).
      {"CJK name", cjk + ".jpg", 259, cjk.substr(0, 255) + ".jpg"},
      // 255 - 5 = 250 bytes: 83 whole characters (249 bytes), never a split one.
      {"CJK at a boundary", cjk + ".jpeg", 255, cjk.substr(0, 249) + ".jpeg"},
      {"no extension", std::string(300, 'a'), 259, std::string(259, 'a')},
      {"extension too long to keep", "a." + std::string(40, 'b'), 20, "a." + std::string(18, 'b')},
      {"dot first", "." + std::string(40, 'b'), 20, "." + std::string(19, 'b')},
  };
  // When the extension cannot fit, or the only dot comes first, the name is cut plainly at the
  // limit, as the last two cases show.
  for (const Case& c : cases) {
    const std::string cut = TruncateNameKeepingExtension(c.name, c.limit);
    EXPECT_EQ(cut, c.expected) << c.what;
    // In every case the cut is at most the limit in bytes.
    EXPECT_LE(cut.size(), c.limit) << c.what;
  }
}

}  // namespace
}  // namespace pictorix
