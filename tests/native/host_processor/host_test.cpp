/*
 * Checks the calculations behind the host record: Windows version text, host name, architecture
 * name, boot time and uptime. Registry bytes are first accepted or refused by type and length, and
 * text is decoded from UTF-16 with trailing NULs removed; build number and major version then meet
 * in version_text. Host names follow a stricter decoding than registry text. Boot time is worked
 * out from the present FILETIME and the tick count, and date_time_from_unix_seconds splits such
 * seconds into days and seconds of the day.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "host_processor/host_compute.h"

namespace norvane {
namespace {

// One leading plus is accepted, but no blank, minus sign or trailing character. A number above
// 4294967295 gives nothing rather than wrapping to a small build.
TEST(BuildNumber, ParsesUnsigned32BitDecimalWithOptionalPlus) {
  struct Case {
    std::string text;
    std::optional<uint32_t> expected;
  };
  const Case cases[] = {
      {"19045", 19045u},
      {"+22000", 22000u},
      {"21999", 21999u},
      {"0", 0u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++22000", std::nullopt},
      {"-1", std::nullopt},
      {" 22000", std::nullopt},
      {"22000 ", std::nullopt},
      {"22000a", std::nullopt},
      {std::string("22000\0", 6), std::nullopt},  // NULs must be trimmed before parsing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_build_number(c.text), c.expected) << '"' << c.text << '"';
  }
}

// A build of 22000 or more makes the major version 11, whatever the registry holds. Otherwise the
// registry's major is used, or 0 if there is none.
TEST(VersionText, Windows11IsRecognisedByBuildWhateverTheRegistrySays) {
  struct Case {
    std::string build;
    std::optional<uint32_t> registry_major;
    std::string expected;
  };
  // The build is parsed only to choose the major version and is printed as it came: "+22000"
  // selects 11 but keeps its plus. "4294967296" does not parse, so the registry's 10 stands.
  const Case cases[] = {
      {"19045", 10u, "10 (19045)"},
      {"22000", 10u, "11 (22000)"},
      {"22631", 10u, "11 (22631)"},
      {"+22000", 10u, "11 (+22000)"},
      {"21999", 10u, "10 (21999)"},
      {"22000", std::nullopt, "11 (22000)"},
      {"", std::nullopt, "0 ()"},  // the key missing altogether
      {"", 10u, "10 ()"},
      {"abc", 6u, "6 (abc)"},  // not a number: kept verbatim, major from the registry
      {"4294967296", 10u, "10 (4294967296)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(version_text(c.build, c.registry_major), c.expected) << c.build;
  }
}

std::vector<uint8_t> utf16_bytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  for (const char16_t unit : text) {
    // Low byte first, the order in which the registry stores UTF-16 on Windows. No terminator is
    // appended, so a case that wants NULs must include them in its text.
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

TEST(RegistryValues, OnlyTextForTheBuildAndOnlyAFourByteDwordForTheMajor) {
  const std::u16string longest(kMaxBuildTextUnits, u'1');
  struct TextCase {
    const char* what;
    uint32_t type;
    std::vector<uint8_t> bytes;
    std::optional<std::string> expected;
  };
  // The length limit applies after trailing NULs are dropped, so eight NULs beyond the longest
  // text pass while one more digit does not. The type is checked before the bytes: F0 55 is
  // 0x55F0, which is 22000 as a number but a single character as text.
  const TextCase texts[] = {
      {"REG_SZ", kRegSz, utf16_bytes(u"19045"), "19045"},
      {"REG_EXPAND_SZ", kRegExpandSz, utf16_bytes(u"19045"), "19045"},
      {"trailing NULs beyond the longest text", kRegSz,
       utf16_bytes(longest + std::u16string(8, u'\0')), std::string(kMaxBuildTextUnits, '1')},
      {"an odd last byte is no unit", kRegSz, {'2', 0, '2', 0, '0'}, "22"},
      {"empty", kRegSz, {}, ""},
      {"one unit too long", kRegSz, utf16_bytes(longest + u"1"), std::nullopt},
      {"a number where the text should be (22000 would read as U+55F0)",
       kRegDword,
       {0xF0, 0x55, 0, 0},
       std::nullopt},
      {"text stored as binary", 3, utf16_bytes(u"22000"), std::nullopt},
  };
  for (const TextCase& c : texts) {
    EXPECT_EQ(build_text_from_value(c.type, c.bytes), c.expected) << c.what;
  }
  struct DwordCase {
    const char* what;
    uint32_t type;
    std::vector<uint8_t> bytes;
    std::optional<uint32_t> expected;
  };
  // Type and length must both fit. The text "10" is the four bytes 31 00 30 00, so a check of the
  // length alone would take it for 0x00300031.
  const DwordCase dwords[] = {
      {"little-endian", kRegDword, {0x0A, 0, 0, 0x01}, 0x0100000Au},
      {"the text 10 (3145777 if read as a number)", kRegSz, utf16_bytes(u"10"), std::nullopt},
      {"a DWORD type with two bytes", kRegDword, {0x0A, 0}, std::nullopt},
      {"a QWORD", 11, {0x0A, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
  };
  for (const DwordCase& c : dwords) {
    EXPECT_EQ(dword_from_value(c.type, c.bytes), c.expected) << c.what;
  }
}

TEST(RegistryText, TrailingNulsRemovedAndBrokenUnitsReplaced) {
  struct Case {
    std::u16string units;
    std::string expected;
  };
  // Some literals are split because an escape would swallow the digits after it: "\000" is a
  // single NUL, and a hex escape continues as long as hex digits follow. Only NULs at the end are
  // removed, and the lone surrogate 0xDC01 becomes U+FFFD.
  const Case cases[] = {
      {u"19045", "19045"},
      {std::u16string(u"22000\0\0\0", 8), "22000"},
      {std::u16string(u"220\0"
                      u"00\0",
                      7),
       std::string("220\0"
                   "00",
                   6)},  // inner NUL kept
      {std::u16string(u"1") + char16_t(0xDC01) + u"2",
       "1\xEF\xBF\xBD"
       "2"},
      {u"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(registry_text_from_units(c.units), c.expected);
  }
}

TEST(HostName, CutAtFirstNulAndDecodedStrictly) {
  EXPECT_EQ(host_name_from_units(std::u16string(u"build-01\0\0junk", 15)), "build-01");
  EXPECT_EQ(host_name_from_units(u"rechner-ä"), "rechner-ä");
  EXPECT_EQ(host_name_from_units(u""), "");
  // An unpaired surrogate makes the whole name absent, whereas registry text gets a replacement
  // character in the same situation.
  EXPECT_EQ(host_name_from_units(std::u16string(u"ab") + char16_t(0xD800)), std::nullopt);
  // A broken unit after the NUL does not matter: it is not part of the name.
  EXPECT_EQ(host_name_from_units(std::u16string(u"ok\0", 3) + char16_t(0xD800)), "ok");
}

TEST(Architecture, NamesOfProcessorArchitectureCodes) {
  struct Case {
    uint32_t code;
    std::optional<std::string_view> name;
  };
  // Different codes can share a name: 5 and 13 are both "arm", 10 and 14 both "ia32". Codes
  // without a name give nothing rather than a placeholder text.
  const Case cases[] = {
      {0, "x86"},         {1, "mips"},           {2, "alpha"},
      {3, "powerpc"},     {4, std::nullopt},     {5, "arm"},
      {6, "ia64"},        {7, "alpha64"},        {8, std::nullopt},
      {9, "x86_64"},      {10, "ia32"},          {11, std::nullopt},
      {12, "arm64"},      {13, "arm"},           {14, "ia32"},
      {15, std::nullopt}, {65535, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(architecture_name(c.code), c.name) << c.code;
  }
}

// The present time is in units of 100 ns and the tick count in milliseconds, so one tick equals
// 10000 units. Results before 1970 are reported as 0.
TEST(BootTime, PresentLessTickCountInWholeSeconds) {
  constexpr int64_t epoch = kFileTimeAtUnixEpoch;
  constexpr int64_t second = kFileTimeUnitsPerSecond;
  struct Case {
    const char* what;
    int64_t now;
    uint64_t tick_ms;
    uint64_t expected;
  };
  // In the second case 1700000000.9999999 less 1.5 leaves 1699999999.4999999, cut to 1699999999.
  // UINT64_MAX milliseconds would overflow 64 bits once multiplied by 10000, and still has to give
  // 0.
  const Case cases[] = {
      {"booted an hour ago", epoch + 1700000000 * second, 3600000, 1700000000 - 3600},
      {"fraction truncated", epoch + 1700000000 * second + 9999999, 1500, 1699999999},
      // Subtracting first and truncating once: whole seconds of each figure taken apart give a
      // boot time one second late whenever the present time's fraction is the smaller one.
      {"present fraction below the tick count's", epoch + 1700000000 * second + second / 10, 600,
       1699999999},
      {"present fraction below the tick count's, hours up",
       epoch + 1700000000 * second + second / 4, 3600000 + 3700, 1700000000 - 3600 - 4},
      {"fractions equal", epoch + 1700000000 * second + 6 * second / 10, 1600, 1699999999},
      {"exactly at 1970", epoch, 0, 0},
      {"before 1970", epoch - 1, 0, 0},
      {"far before 1970", 0, 5000, 0},
      {"tick count reaching before 1970", epoch + 10 * second, 10001, 0},
      {"tick count exactly back to 1970", epoch + 10 * second, 10000, 0},
      {"tick count beyond 64-bit 100 ns units", epoch + 10 * second, UINT64_MAX, 0},
      {"largest present time", INT64_MAX, 0, static_cast<uint64_t>((INT64_MAX - epoch) / second)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(boot_time_seconds(c.now, c.tick_ms), c.expected) << c.what;
  }
  // boot_time_seconds gives 0 both at 1970 and before it; this function tells the two apart, with
  // the epoch itself not counted as before.
  EXPECT_TRUE(filetime_before_unix_epoch(epoch - 1));
  EXPECT_FALSE(filetime_before_unix_epoch(epoch));
}

TEST(BootTime, DateTimeOfWholeSeconds) {
  struct Case {
    uint64_t seconds;
    int64_t days;
    uint32_t seconds_of_day;
  };
  // 19675 days of 86400 seconds make 1699920000, which leaves 80000 of 1700000000. The pair 86399
  // and 86400 marks the change of day.
  const Case cases[] = {{0, 0, 0}, {86399, 0, 86399}, {86400, 1, 0}, {1700000000, 19675, 80000}};
  for (const auto& c : cases) {
    const DateTime t = date_time_from_unix_seconds(c.seconds);
    EXPECT_EQ(t.days_since_1970, c.days) << c.seconds;
    EXPECT_EQ(t.seconds_of_day, c.seconds_of_day) << c.seconds;
    EXPECT_EQ(t.nanoseconds, 0u);
  }
}

TEST(Uptime, WholeSecondsOfTickCount) {
  EXPECT_EQ(uptime_seconds(0), 0u);
  EXPECT_EQ(uptime_seconds(999), 0u);
  EXPECT_EQ(uptime_seconds(1000), 1u);
  // The largest tick count is divided directly, so no intermediate step may overflow.
  EXPECT_EQ(uptime_seconds(UINT64_MAX), UINT64_MAX / 1000);
}

}  // namespace
}  // namespace norvane
