// The rules by which a WMI value becomes a field: a VARIANT (as our reader describes it) brought
// to the property's CIM type, then judged by the text and AdapterRam fields. The integer rule is
// checked in 128-bit arithmetic: a value fits an n-bit CIM type when it lies between -2^(n-1) and
// 2^n - 1, and then takes the type's signedness modulo 2^n; 64-bit types also come as decimal
// text, read as std::from_chars reads it. Input: one byte choosing the CIM type (below 32: one of
// the codes in kCimTypes, with the array flag when the byte is 16 or more; otherwise the next four
// bytes are the code), one byte for the VARIANT's kind, eight bytes of integer, then the text.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/fuzz_input.h"
#include "gpu/video_controller.h"

using norvane::fuzz::FuzzInput;
using namespace norvane::gpu;

namespace {

constexpr int32_t kCimTypes[] = {kCimSint8,      kCimSint16,     kCimSint32,      kCimSint64,
                                 kCimUint8,      kCimUint16,     kCimUint32,      kCimUint64,
                                 kCimString,     kCimDatetime,   kCimReference,   11 /* boolean */,
                                 4 /* real32 */, 5 /* real64 */, 13 /* object */, 0};

struct IntegerType {
  int bits;
  bool is_signed;
};

std::optional<IntegerType> integer_type(int32_t code) {
  switch (code) {
    case kCimSint8: return IntegerType{8, true};
    case kCimSint16: return IntegerType{16, true};
    case kCimSint32: return IntegerType{32, true};
    case kCimSint64: return IntegerType{64, true};
    case kCimUint8: return IntegerType{8, false};
    case kCimUint16: return IntegerType{16, false};
    case kCimUint32: return IntegerType{32, false};
    case kCimUint64: return IntegerType{64, false};
    default: return std::nullopt;
  }
}

bool is_text_type(int32_t code) {
  return code == kCimString || code == kCimDatetime || code == kCimReference;
}

// The value as the CIM type reads it, or nothing when it does not fit.
std::optional<__int128> fitted(IntegerType type, __int128 value) {
  const __int128 span = static_cast<__int128>(1) << type.bits;
  if (value < -span / 2 || value > span - 1) {
    return std::nullopt;
  }
  __int128 low = value < 0 ? value + span : value;
  if (type.is_signed && low >= span / 2) {
    low -= span;
  }
  return low;
}

template <typename T>
std::optional<__int128> from_decimal(const std::string& text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return static_cast<__int128>(value);
}

bool holds(const CimValue& value, IntegerType type, __int128 expected) {
  if (type.is_signed) {
    return value.kind == CimValue::Kind::Signed && value.signed_value == expected;
  }
  return value.kind == CimValue::Kind::Unsigned && value.unsigned_value == expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t choice = input.byte();
  int32_t cim_type = 0;
  if (choice < 32) {
    cim_type = kCimTypes[choice % 16] | (choice >= 16 ? kCimFlagArray : 0);
  } else {
    cim_type = static_cast<int32_t>(input.u32());
  }
  VariantValue variant;
  variant.kind = static_cast<VariantValue::Kind>(input.byte() % 6);
  const uint64_t bits = input.u64();
  variant.signed_value = static_cast<int64_t>(bits);
  variant.unsigned_value = bits;
  variant.text = input.rest_bytes();

  const CimValue value = cim_value(cim_type, variant);
  const std::optional<IntegerType> type = integer_type(cim_type);
  std::optional<__int128> number;  // the integer the value should carry, when it should be one
  if (variant.kind == VariantValue::Kind::Empty) {
    FUZZ_CHECK(value.kind == CimValue::Kind::Empty);
  } else if (variant.kind == VariantValue::Kind::Null) {
    FUZZ_CHECK(value.kind == CimValue::Kind::Null);
  } else if (is_text_type(cim_type)) {
    if (variant.kind == VariantValue::Kind::Text) {
      FUZZ_CHECK(value.kind == CimValue::Kind::Text && value.text == variant.text);
    } else {
      FUZZ_CHECK(value.kind == CimValue::Kind::Unusable);
    }
  } else if (!type) {
    FUZZ_CHECK(value.kind == CimValue::Kind::Unusable);
  } else {
    switch (variant.kind) {
      case VariantValue::Kind::Signed: number = fitted(*type, variant.signed_value); break;
      case VariantValue::Kind::Unsigned: number = fitted(*type, variant.unsigned_value); break;
      case VariantValue::Kind::Text:
        if (type->bits == 64) {
          number = type->is_signed ? from_decimal<int64_t>(variant.text)
                                   : from_decimal<uint64_t>(variant.text);
        }
        break;
      default: break;
    }
    if (number) {
      FUZZ_CHECK(holds(value, *type, *number));
    } else {
      FUZZ_CHECK(value.kind == CimValue::Kind::Unusable);
    }
  }

  // The fields: a text takes only a text; AdapterRam only an integer from 0 to 2^32 - 1.
  FUZZ_CHECK(text_field(value).has_value() == (value.kind == CimValue::Kind::Text));
  const std::optional<uint32_t> ram = adapter_ram_field(value);
  const bool ram_fits = number && *number >= 0 && *number <= UINT32_MAX;
  FUZZ_CHECK(ram.has_value() == ram_fits);
  if (ram) {
    FUZZ_CHECK(*ram == *number);
  }
  return 0;
}
