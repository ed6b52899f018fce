/*
 * Checks how WMI property values become the fields of a video controller row, using values built
 * by hand. Small builders make a variant, cim_value pairs it with a CIM type, and
 * adapter_ram_field or text_field turns the pair into a number, a text or nothing. One level up,
 * read_video_controller_row asks a callback for properties by name; a map stands behind the
 * callback, and a recorded string shows which names were asked for and in what order. At the top,
 * read_video_controller_rows calls a step function repeatedly until it gets an empty optional,
 * which ends the list, or a Failure, which fails it.
 */
#include "gpu/video_controller.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace norvane::gpu {
namespace {

using VK = VariantValue::Kind;

// Sets the tag and the one member that belongs to it. The variant's own width is not recorded, so
// the same builder serves for VT_I1 and VT_I4, and the CIM type alone decides how the number is
// read.
VariantValue signed_variant(int64_t n) {
  VariantValue v;
  v.kind = VK::Signed;
  v.signed_value = n;
  return v;
}
VariantValue unsigned_variant(uint64_t n) {
  VariantValue v;
  v.kind = VK::Unsigned;
  v.unsigned_value = n;
  return v;
}
VariantValue text_variant(std::string text) {
  VariantValue v;
  v.kind = VK::Text;
  v.text = std::move(text);
  return v;
}
// For kinds that carry no payload, such as Null, Empty and Other: only the tag is set.
VariantValue kind_variant(VK kind) {
  VariantValue v;
  v.kind = kind;
  return v;
}

// The CIM type says how the bits are meant, while the variant says how they were delivered, so a
// large unsigned number can arrive as a negative signed one. The result must fit 32 unsigned bits
// or there is none.
TEST(WmiValue, AdapterRamByCimTypeAndVariant) {
  struct Case {
    const char* what;
    int32_t cim_type;
    VariantValue variant;
    std::optional<uint32_t> expected;
  };
  // A negative value under an unsigned type is reread at that type's width: -1073741824 + 2^32 =
  // 3221225472, and for uint8 -1 becomes 255. Under a signed type the reverse holds: 0x80000000
  // read as sint32 is -2147483648 and is refused. Values outside the width give nothing instead of
  // being cut: 2^40 does not become 0. Decimal text counts as a number for uint64 only, not for
  // uint32.
  const Case cases[] = {
      {"uint32 as VT_I4", kCimUint32, signed_variant(536870912), 536870912u},
      {"uint32 as negative VT_I4 (3072 MB)", kCimUint32, signed_variant(-1073741824), 3221225472u},
      {"uint32 as VT_I4 -1048576 (4095 MB)", kCimUint32, signed_variant(-1048576), 4293918720u},
      {"uint32 as VT_UI4", kCimUint32, unsigned_variant(4294967295u), 4294967295u},
      {"uint8", kCimUint8, unsigned_variant(200), 200u},
      {"uint8 as negative VT_I1", kCimUint8, signed_variant(-1), 255u},
      {"uint16", kCimUint16, unsigned_variant(65535), 65535u},
      {"uint64 up to 32 bits", kCimUint64, unsigned_variant(4294967295u), 4294967295u},
      {"uint64 above 32 bits", kCimUint64, unsigned_variant(4294967296u), std::nullopt},
      {"uint64 as WMI's decimal text", kCimUint64, text_variant("8589934592"), std::nullopt},
      {"uint64 text within 32 bits", kCimUint64, text_variant("1048576"), 1048576u},
      {"uint64 text not a number", kCimUint64, text_variant("12a"), std::nullopt},
      {"sint8", kCimSint8, signed_variant(100), 100u},
      {"sint16", kCimSint16, signed_variant(30000), 30000u},
      {"sint32 positive", kCimSint32, signed_variant(2147483647), 2147483647u},
      {"sint32 negative", kCimSint32, signed_variant(-1), std::nullopt},
      {"sint32 from VT_UI4 above 2^31 reads negative", kCimSint32, unsigned_variant(0x80000000u),
       std::nullopt},
      {"sint64 positive", kCimSint64, signed_variant(4294967295), 4294967295u},
      {"sint64 above 32 bits", kCimSint64, signed_variant(4294967296), std::nullopt},
      {"sint64 negative", kCimSint64, signed_variant(-5), std::nullopt},
      {"uint32 value wider than 32 bits is refused, not cut", kCimUint32,
       signed_variant(int64_t{1} << 40), std::nullopt},
      {"uint16 from a VT_I4 below -32768", kCimUint16, signed_variant(-40000), std::nullopt},
      {"null", kCimUint32, kind_variant(VK::Null), std::nullopt},
      {"empty", kCimUint32, kind_variant(VK::Empty), std::nullopt},
      {"a string where a number belongs", kCimUint32, text_variant("536870912"), std::nullopt},
      {"a string property", kCimString, text_variant("536870912"), std::nullopt},
      {"an array", kCimUint32 | kCimFlagArray, signed_variant(1), std::nullopt},
      {"another VARIANT type", kCimUint32, kind_variant(VK::Other), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(adapter_ram_field(cim_value(c.cim_type, c.variant)), c.expected) << c.what;
  }
}

// Both the CIM type and the variant kind have to be text; either one alone gives nothing. An empty
// string is still a value and stays distinct from null.
TEST(WmiValue, TextFieldsTakeOnlyStrings) {
  struct Case {
    const char* what;
    int32_t cim_type;
    VariantValue variant;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"string", kCimString, text_variant("VideoController1"), "VideoController1"},
      {"empty string", kCimString, text_variant(""), ""},
      {"non-ASCII", kCimString, text_variant("Radeon™ Grafik"), "Radeon™ Grafik"},
      {"number in a string property", kCimString, signed_variant(5), std::nullopt},
      {"number property", kCimUint32, signed_variant(5), std::nullopt},
      {"null", kCimString, kind_variant(VK::Null), std::nullopt},
      {"empty", kCimString, kind_variant(VK::Empty), std::nullopt},
      {"string array", kCimString | kCimFlagArray, text_variant("x"), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_field(cim_value(c.cim_type, c.variant)), c.expected) << c.what;
  }
}

// Wine's row, as WMI hands it out.
std::map<std::string, Outcome<CimValue>> wine_row() {
  // The keys have to match, letter for letter, the names the row reader asks for, because the
  // tests look them up with at().
  std::map<std::string, Outcome<CimValue>> row;
  row.emplace("Name", cim_value(kCimString, text_variant("WineD3D DirectDraw Emulation")));
  row.emplace("VideoProcessor", cim_value(kCimString, text_variant("VideoController1")));
  row.emplace("AdapterCompatibility",
              cim_value(kCimString, text_variant("(Standard display types)")));
  row.emplace("DeviceId", cim_value(kCimString, text_variant("VideoController1")));
  // 3072 MB delivered as a signed 32-bit number; the row test expects it back as 3221225472.
  row.emplace("AdapterRam", cim_value(kCimUint32, signed_variant(-1073741824)));
  return row;
}

// The reader stops at the first property that fails or has the wrong type, so the recorded names
// end with the offending one. A null AdapterRam still shows the full list, since that property is
// asked for last.
TEST(VideoControllerRow, AskedInFieldOrderAndFailedByTheFirstBadProperty) {
  struct Case {
    const char* what;
    std::string property;  // replaced in the row; empty for none
    // Nothing here leaves the row as wine_row built it. A missing property is modelled as a stored
    // Failure, not as an absent key, which would make at() throw.
    std::optional<Outcome<CimValue>> replacement;
    bool ok;
    std::string asked;
  };
  // Each name is followed by a blank, the last one too, because the callback appends the blank
  // after every name.
  const std::string all = "Name VideoProcessor AdapterCompatibility DeviceId AdapterRam ";
  const Case cases[] = {
      {"complete row", "", std::nullopt, true, all},
      {"missing property", "VideoProcessor", Outcome<CimValue>(Failure{"0x80041002"}), false,
       "Name VideoProcessor "},
      {"null name", "Name", cim_value(kCimString, kind_variant(VK::Null)), false, "Name "},
      {"null AdapterRam", "AdapterRam", cim_value(kCimUint32, kind_variant(VK::Null)), false, all},
      {"number as DeviceId", "DeviceId", cim_value(kCimUint32, signed_variant(1)), false,
       "Name VideoProcessor AdapterCompatibility DeviceId "},
  };
  for (const auto& c : cases) {
    auto row = wine_row();
    if (c.replacement) {
      // emplace does not overwrite an existing key, so without the erase the original value would
      // stay and the case would test the complete row.
      row.erase(c.property);
      row.emplace(c.property, *c.replacement);
    }
    std::string asked;
    const Outcome<VideoControllerRow> read = read_video_controller_row([&](std::string_view name) {
      asked += std::string(name) + " ";
      // A name that is not in the map throws std::out_of_range, so a reader asking for a misspelt
      // or additional property fails the test.
      return row.at(std::string(name));
    });
    EXPECT_EQ(read.ok(), c.ok) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
    if (read.ok()) {
      EXPECT_EQ(read.value().Name, "WineD3D DirectDraw Emulation");
      EXPECT_EQ(read.value().VideoProcessor, "VideoController1");
      EXPECT_EQ(read.value().AdapterCompatibility, "(Standard display types)");
      EXPECT_EQ(read.value().DeviceId, "VideoController1");
      EXPECT_EQ(read.value().AdapterRam, 3221225472u);
    }
  }
}

// A list is delivered whole or not at all: one bad row discards the good ones before and after it.
// An enumeration that ends at once is a success with an empty list, not a failure.
TEST(VideoControllerRows, OneUnreadableRowOrFailingStepFailsTheWholeList) {
  // Each step of the enumeration: Wine's row, the same row under another name, the row with a
  // null AdapterRAM, the end, or a failing Next.
  enum class Step { GoodRow, SecondGoodRow, NullRamRow, End, NextFails };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::optional<std::vector<std::string>> names;  // nothing when the list fails
  };
  const Case cases[] = {
      {"no rows", {Step::End}, std::vector<std::string>{}},
      {"two rows in delivery order",
       {Step::SecondGoodRow, Step::GoodRow, Step::End},
       std::vector<std::string>{"Second", "WineD3D DirectDraw Emulation"}},
      {"second row with a null AdapterRAM",
       {Step::GoodRow, Step::NullRamRow, Step::End},
       std::nullopt},
      {"first row with a null AdapterRAM",
       {Step::NullRamRow, Step::GoodRow, Step::End},
       std::nullopt},
      {"Next fails after a row", {Step::GoodRow, Step::NextFails}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Counts the steps handed out; each call of the lambda consumes one.
    size_t taken = 0;
    const Outcome<std::vector<VideoControllerRow>> rows =
        read_video_controller_rows([&]() -> Outcome<std::optional<PropertyReader>> {
          // at() throws when the reader asks for more steps than the case lists, so carrying on
          // after End is caught.
          const Step step = c.steps.at(taken++);
          if (step == Step::NextFails) {
            return Failure{"IEnumWbemClassObject::Next failed"};
          }
          if (step == Step::End) {
            // A successful outcome holding an empty optional means the end of the rows, as opposed
            // to the Failure above, which means the step itself went wrong.
            return std::optional<PropertyReader>();
          }
          // Held by shared_ptr and captured by value below, so the row lives as long as the
          // property reader that is returned, beyond this call of the step lambda.
          auto row = std::make_shared<std::map<std::string, Outcome<CimValue>>>(wine_row());
          if (step == Step::SecondGoodRow) {
            row->erase("Name");
            row->emplace("Name", cim_value(kCimString, text_variant("Second")));
          }
          if (step == Step::NullRamRow) {
            row->erase("AdapterRam");
            row->emplace("AdapterRam", cim_value(kCimUint32, kind_variant(VK::Null)));
          }
          return std::optional<PropertyReader>(
              [row](std::string_view name) { return row->at(std::string(name)); });
        });
    // An assertion rather than an expectation: a mismatch ends the test here, before *c.names
    // could be read from an empty optional.
    ASSERT_EQ(rows.ok(), c.names.has_value()) << c.what;
    if (rows.ok()) {
      std::vector<std::string> names;
      for (const auto& row : rows.value()) {
        names.push_back(row.Name);
      }
      EXPECT_EQ(names, *c.names) << c.what;
    }
  }
}

}  // namespace
}  // namespace norvane::gpu
