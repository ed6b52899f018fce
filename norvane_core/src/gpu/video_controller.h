#pragma once
// One Win32_VideoController row and the rules by which a WMI property value becomes a field.
// WMI hands out VARIANTs whose type need not match the property's declared CIM type (a uint32
// arrives as VT_I4, so 0xFFF00000 bytes reads as a negative number); a value is therefore first
// brought to its CIM type and only then judged by the field.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/outcome.h"

namespace norvane::gpu {

// The fields carry the WMI property names they are asked by, in the order they are asked.
struct VideoControllerRow {
  std::string Name;
  std::string VideoProcessor;
  std::string AdapterCompatibility;
  std::string DeviceId;
  uint32_t AdapterRam = 0;  // bytes
};

// A VARIANT as the reader found it, in our own terms.
struct VariantValue {
  enum class Kind { Empty, Null, Text, Signed, Unsigned, Other };
  Kind kind = Kind::Empty;
  std::string text;             // Text
  int64_t signed_value = 0;     // Signed: VT_I1, VT_I2, VT_I4, VT_INT, VT_I8
  uint64_t unsigned_value = 0;  // Unsigned: VT_UI1, VT_UI2, VT_UI4, VT_UINT, VT_UI8
};

// A property's value brought to its declared CIM type.
struct CimValue {
  enum class Kind { Empty, Null, Text, Signed, Unsigned, Unusable };
  Kind kind = Kind::Empty;
  std::string text;
  int64_t signed_value = 0;
  uint64_t unsigned_value = 0;
};

// The CIM type codes of the WMI type library that matter here.
enum CimType : int32_t {
  kCimSint16 = 2,
  kCimSint32 = 3,
  kCimString = 8,
  kCimSint8 = 16,
  kCimUint8 = 17,
  kCimUint16 = 18,
  kCimUint32 = 19,
  kCimSint64 = 20,
  kCimUint64 = 21,
  kCimDatetime = 101,
  kCimReference = 102,
  kCimFlagArray = 0x2000,
};

// Integers take the CIM type's width and signedness when the value fits that width read either
// way (so VT_I4 -1 for a uint32 is 4294967295); 64-bit integers also come as decimal text, as
// WMI sends them. Anything else (a text for a 32-bit number, an array, a number for a string)
// is unusable. Empty and null stay what they are.
CimValue cim_value(int32_t cim_type, const VariantValue& variant);

// A text field takes only a text.
std::optional<std::string> text_field(const CimValue& value);

// AdapterRam takes an unsigned integer, or a signed one that is not negative, up to 4294967295.
std::optional<uint32_t> adapter_ram_field(const CimValue& value);

// Reads one row by asking for each property in field order; the first property that cannot be
// had or does not fit its field fails the row.
using PropertyReader = std::function<Outcome<CimValue>(std::string_view name)>;
Outcome<VideoControllerRow> read_video_controller_row(const PropertyReader& read_property);

// Reads rows until the enumeration ends (next gives no reader). A failing step or one row that
// cannot be read fails the whole list, wherever it stands: a half-described adapter list would
// let a later row stand in for a broken first one.
using NextRow = std::function<Outcome<std::optional<PropertyReader>>()>;
Outcome<std::vector<VideoControllerRow>> read_video_controller_rows(const NextRow& next);

}  // namespace norvane::gpu
