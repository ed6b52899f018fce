#include "common/text.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

struct DecodeCase {
  const char* what;
  std::u16string units;
  std::optional<std::string> strict;
  std::string replacing;
};

TEST(Utf16Decoding, StrictRefusesAndReplacingSubstitutesUnpairedSurrogates) {
  const DecodeCase cases[] = {
      {"empty", u"", "", ""},
      {"ascii", u"host-1", "host-1", "host-1"},
      {"two-byte and three-byte", u"Grüße 世界", "Grüße 世界", "Grüße 世界"},
      {"surrogate pair", u"a\U0001F30Db",
       "a\xF0\x9F\x8C\x8D"
       "b",
       "a\xF0\x9F\x8C\x8D"
       "b"},
      {"lone high at end", std::u16string(u"ab") + char16_t(0xD800), std::nullopt,
       "ab\xEF\xBF\xBD"},
      {"lone low", std::u16string(u"a") + char16_t(0xDC00) + u"b", std::nullopt,
       "a\xEF\xBF\xBD"
       "b"},
      {"high followed by non-low", std::u16string(1, char16_t(0xD801)) + u"x", std::nullopt,
       "\xEF\xBF\xBDx"},
      {"two highs then a low", std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)},
       std::nullopt, "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {"embedded NUL kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3),
       std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_to_utf8_strict(c.units), c.strict) << c.what;
    EXPECT_EQ(utf16_to_utf8_replacing(c.units), c.replacing) << c.what;
  }
}

TEST(Utf16Decoding, NulTrimming) {
  EXPECT_EQ(until_first_nul(std::u16string_view(u"ab\0cd", 5)), u"ab");
  EXPECT_EQ(until_first_nul(u"abc"), u"abc");
  EXPECT_EQ(without_trailing_nuls(std::u16string_view(u"a\0b\0\0", 5)),
            std::u16string_view(u"a\0b", 3));
  EXPECT_EQ(without_trailing_nuls(std::u16string_view(u"\0\0", 2)), u"");
}

TEST(Utf8, ValidityAndRoundTrip) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"Intel(R) Core(TM)", true},
      {"\xC3\xBC", true},
      {"\xF0\x9F\x8C\x8D", true},
      {"\xC3", false},              // truncated
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xFF", false},
      {"ab\x80", false},  // stray continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
  }
  EXPECT_EQ(utf8_to_utf16("\\GPU Engine(*)\\Utilization Percentage"),
            u"\\GPU Engine(*)\\Utilization Percentage");
  EXPECT_EQ(utf8_to_utf16("a\xF0\x9F\x8C\x8D\xFF"), std::u16string(u"a\U0001F30D\uFFFD"));
}

}  // namespace
}  // namespace norvane
