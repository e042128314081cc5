#include <gtest/gtest.h>

#include "platform/TextCodec.h"

namespace pictorix {
namespace {

TEST(TextCodec, Utf16RoundTripIncludingSurrogatePairs) {
  std::u16string text = u"Fotos \u00e9t\u00e9 \U0001F4F7.jpg";
  std::string utf8 = Utf16ToUtf8(text);
  EXPECT_EQ(utf8, "Fotos \xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xB7.jpg");
  EXPECT_EQ(Utf8ToUtf16(utf8), text);
}

TEST(TextCodec, MalformedInputBecomesReplacementCharacter) {
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  EXPECT_EQ(Utf16ToUtf8(std::u16string_view(lone, 3)), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong "/"
}

TEST(TextCodec, Utf16LeBytesAreUnaligned) {
  const uint8_t bytes[] = {0, 'A', 0, 0xE9, 0};
  EXPECT_EQ(Utf16LeBytesToUtf8(bytes + 1, 2), "A\xC3\xA9");
}

TEST(TextCodec, Cp437HighBytes) {
  EXPECT_EQ(Cp437ToUtf8("\x80\x81X\xE1\xFF"), "\xC3\x87\xC3\xBCX\xC3\x9F\xC2\xA0");
}

TEST(TextCodec, TruncateStopsAtCharacterBoundary) {
  std::string text = "ab\xC3\xA9";  // 4 bytes, last character 2 bytes
  EXPECT_EQ(TruncateUtf8(text, 3), "ab");
  EXPECT_EQ(TruncateUtf8(text, 4), text);
  EXPECT_EQ(TruncateUtf8(text, 0), "");
}

}  // namespace
}  // namespace pictorix
