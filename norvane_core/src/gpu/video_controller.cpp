#include "gpu/video_controller.h"

#include <limits>

namespace norvane::gpu {
namespace {

struct IntegerType {
  unsigned bits;
  bool is_signed;
};

std::optional<IntegerType> integer_type(int32_t cim_type) {
  switch (cim_type) {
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

// Plain decimal digits with an optional '-' (signed types only); nothing on overflow.
std::optional<CimValue> parse_decimal(std::string_view text, bool is_signed) {
  bool negative = false;
  if (is_signed && !text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  uint64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<uint64_t>(c - '0');
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      return std::nullopt;
    }
    magnitude = magnitude * 10 + digit;
  }
  CimValue value;
  if (!is_signed) {
    value.kind = CimValue::Kind::Unsigned;
    value.unsigned_value = magnitude;
    return value;
  }
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (magnitude > kMaxPositive + (negative ? 1 : 0)) {
    return std::nullopt;
  }
  value.kind = CimValue::Kind::Signed;
  // Negating in unsigned arithmetic reaches INT64_MIN without overflow.
  value.signed_value =
      negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return value;
}

// An integer brought to the CIM type's width, when it fits that width as a signed or an unsigned
// number; its bits are then read the CIM type's way.
std::optional<CimValue> fit_integer(IntegerType type, bool negative, uint64_t bits) {
  const uint64_t width_mask =
      type.bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << type.bits) - 1;
  const uint64_t half = uint64_t{1} << (type.bits - 1);
  if (negative) {
    // -bits as a magnitude must be at most 2^(bits-1).
    if (0 - bits > half) {
      return std::nullopt;
    }
  } else if (bits > width_mask) {
    return std::nullopt;
  }
  const uint64_t low = bits & width_mask;
  CimValue value;
  if (type.is_signed) {
    value.kind = CimValue::Kind::Signed;
    // Sign-extend from the type's width.
    const uint64_t extended = (low & half) != 0 ? (low | ~width_mask) : low;
    value.signed_value = static_cast<int64_t>(extended);
  } else {
    value.kind = CimValue::Kind::Unsigned;
    value.unsigned_value = low;
  }
  return value;
}

CimValue unusable() {
  CimValue value;
  value.kind = CimValue::Kind::Unusable;
  return value;
}

}  // namespace

CimValue cim_value(int32_t cim_type, const VariantValue& variant) {
  CimValue value;
  switch (variant.kind) {
    case VariantValue::Kind::Empty: value.kind = CimValue::Kind::Empty; return value;
    case VariantValue::Kind::Null: value.kind = CimValue::Kind::Null; return value;
    default: break;
  }
  if ((cim_type & kCimFlagArray) != 0) {
    return unusable();
  }
  if (cim_type == kCimString || cim_type == kCimDatetime || cim_type == kCimReference) {
    if (variant.kind != VariantValue::Kind::Text) {
      return unusable();
    }
    value.kind = CimValue::Kind::Text;
    value.text = variant.text;
    return value;
  }
  const std::optional<IntegerType> type = integer_type(cim_type);
  if (!type) {
    return unusable();
  }
  std::optional<CimValue> fitted;
  switch (variant.kind) {
    case VariantValue::Kind::Signed:
      fitted =
          fit_integer(*type, variant.signed_value < 0, static_cast<uint64_t>(variant.signed_value));
      break;
    case VariantValue::Kind::Unsigned:
      fitted = fit_integer(*type, false, variant.unsigned_value);
      break;
    case VariantValue::Kind::Text:
      // Automation has no 64-bit integer that every client reads, so WMI sends those as text.
      if (type->bits == 64) {
        fitted = parse_decimal(variant.text, type->is_signed);
      }
      break;
    default: break;
  }
  return fitted ? *fitted : unusable();
}

std::optional<std::string> text_field(const CimValue& value) {
  if (value.kind != CimValue::Kind::Text) {
    return std::nullopt;
  }
  return value.text;
}

std::optional<uint32_t> adapter_ram_field(const CimValue& value) {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  if (value.kind == CimValue::Kind::Unsigned && value.unsigned_value <= kMax) {
    return static_cast<uint32_t>(value.unsigned_value);
  }
  if (value.kind == CimValue::Kind::Signed && value.signed_value >= 0 &&
      static_cast<uint64_t>(value.signed_value) <= kMax) {
    return static_cast<uint32_t>(value.signed_value);
  }
  return std::nullopt;
}

Outcome<VideoControllerRow> read_video_controller_row(const PropertyReader& read_property) {
  VideoControllerRow row;
  struct TextProperty {
    std::string_view name;
    std::string VideoControllerRow::*field;
  };
  // WMI's property look-up ignores letter case, as the class spells DeviceID and AdapterRAM.
  static const TextProperty kTexts[] = {
      {"Name", &VideoControllerRow::Name},
      {"VideoProcessor", &VideoControllerRow::VideoProcessor},
      {"AdapterCompatibility", &VideoControllerRow::AdapterCompatibility},
      {"DeviceId", &VideoControllerRow::DeviceId},
  };
  for (const TextProperty& property : kTexts) {
    const Outcome<CimValue> value = read_property(property.name);
    if (!value.ok()) {
      return value.error();
    }
    std::optional<std::string> text = text_field(value.value());
    if (!text) {
      return Failure{"property " + std::string(property.name) + " is not a text"};
    }
    row.*(property.field) = std::move(*text);
  }
  const Outcome<CimValue> ram = read_property("AdapterRam");
  if (!ram.ok()) {
    return ram.error();
  }
  const std::optional<uint32_t> bytes = adapter_ram_field(ram.value());
  if (!bytes) {
    return Failure{"property AdapterRam is not an unsigned 32-bit number"};
  }
  row.AdapterRam = *bytes;
  return row;
}

Outcome<std::vector<VideoControllerRow>> read_video_controller_rows(const NextRow& next) {
  std::vector<VideoControllerRow> rows;
  for (;;) {
    Outcome<std::optional<PropertyReader>> step = next();
    if (!step.ok()) {
      return step.error();
    }
    if (!step.value()) {
      return rows;
    }
    Outcome<VideoControllerRow> row = read_video_controller_row(*step.value());
    if (!row.ok()) {
      return row.error();
    }
    rows.push_back(std::move(row.value()));
  }
}

}  // namespace norvane::gpu
