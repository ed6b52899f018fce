// The WMI rows of Win32_VideoController read through the portable loop, from a scripted
// enumeration: steps that fail, rows whose properties cannot be had or hold the wrong kind or
// range, and the end. The list must hold every row exactly when no step and no row failed, each
// row's properties must be asked in field order up to the first that fails, and the provider's
// fields must come from the first row. Input, per step: a byte (0: the end, 1: the step fails,
// otherwise a row), and per property of a row: a byte (0: it cannot be had), a CIM-type byte
// (even: the property's own type, odd: uint32 or string the other way round), a VARIANT-kind
// byte, eight bytes of integer and a text of up to 8 bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/fuzz_input.h"
#include "gpu/gpu_compute.h"
#include "gpu/video_controller.h"

using norvane::fuzz::FuzzInput;
using namespace norvane::gpu;

namespace {

constexpr std::string_view kFieldOrder[] = {"Name", "VideoProcessor", "AdapterCompatibility",
                                            "DeviceId", "AdapterRam"};

struct ScriptedProperty {
  bool available = false;
  int32_t cim_type = 0;
  VariantValue variant;
};

struct ScriptedStep {
  enum class Kind { End, Failure, Row } kind = Kind::End;
  std::vector<ScriptedProperty> properties;  // in field order
};

ScriptedProperty scripted_property(FuzzInput& input, bool is_ram) {
  ScriptedProperty p;
  p.available = input.byte() != 0;
  const bool own_type = input.byte() % 2 == 0;
  p.cim_type = (is_ram == own_type) ? kCimUint32 : kCimString;
  p.variant.kind = static_cast<VariantValue::Kind>(input.byte() % 6);
  const uint64_t bits = input.u64();
  p.variant.signed_value = static_cast<int64_t>(bits);
  p.variant.unsigned_value = bits;
  const size_t length = input.count(8);
  for (size_t i = 0; i < length; ++i) {
    p.variant.text.push_back(static_cast<char>(input.byte()));
  }
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  std::vector<ScriptedStep> steps;
  while (!input.empty() && steps.size() < 8) {
    ScriptedStep step;
    const uint8_t kind = input.byte();
    step.kind = kind == 0   ? ScriptedStep::Kind::End
                : kind == 1 ? ScriptedStep::Kind::Failure
                            : ScriptedStep::Kind::Row;
    if (step.kind == ScriptedStep::Kind::Row) {
      for (size_t i = 0; i < 5; ++i) {
        step.properties.push_back(scripted_property(input, i == 4));
      }
    }
    steps.push_back(std::move(step));
  }

  size_t next_step = 0;
  std::vector<std::vector<std::string>> asked;  // the property names asked, per row
  const NextRow next = [&]() -> Outcome<std::optional<PropertyReader>> {
    const ScriptedStep* step = next_step < steps.size() ? &steps[next_step] : nullptr;
    ++next_step;
    if (step == nullptr || step->kind == ScriptedStep::Kind::End) {
      return std::optional<PropertyReader>();
    }
    if (step->kind == ScriptedStep::Kind::Failure) {
      return Failure{"Next failed"};
    }
    asked.emplace_back();
    std::vector<std::string>* names = &asked.back();
    return std::optional<PropertyReader>([step, names](std::string_view name) -> Outcome<CimValue> {
      const size_t index = names->size();
      names->emplace_back(name);
      FUZZ_CHECK(index < 5);
      const ScriptedProperty& p = step->properties[index];
      if (!p.available) {
        return Failure{"no such property"};
      }
      return cim_value(p.cim_type, p.variant);
    });
  };
  const Outcome<std::vector<VideoControllerRow>> rows = read_video_controller_rows(next);

  // What the script should give: rows up to the end, or a failure at the first failing step or
  // property; each property taken only when it is a text (the four texts) or an integer from 0 to
  // 2^32 - 1 (AdapterRam).
  std::vector<VideoControllerRow> expected;
  bool fails = false;
  size_t steps_taken = 0;
  size_t rows_asked = 0;
  for (size_t s = 0;; ++s) {
    ++steps_taken;
    if (s >= steps.size() || steps[s].kind == ScriptedStep::Kind::End) {
      break;
    }
    if (steps[s].kind == ScriptedStep::Kind::Failure) {
      fails = true;
      break;
    }
    VideoControllerRow row;
    std::string* texts[] = {&row.Name, &row.VideoProcessor, &row.AdapterCompatibility,
                            &row.DeviceId};
    size_t properties_read = 0;
    for (size_t i = 0; i < 5 && !fails; ++i) {
      const ScriptedProperty& p = steps[s].properties[i];
      ++properties_read;
      if (!p.available) {
        fails = true;
        break;
      }
      const CimValue value = cim_value(p.cim_type, p.variant);
      if (i < 4) {
        fails = value.kind != CimValue::Kind::Text;
        if (!fails) {
          *texts[i] = value.text;
        }
      } else if (value.kind == CimValue::Kind::Unsigned && value.unsigned_value <= UINT32_MAX) {
        row.AdapterRam = static_cast<uint32_t>(value.unsigned_value);
      } else if (value.kind == CimValue::Kind::Signed && value.signed_value >= 0 &&
                 value.signed_value <= INT64_C(0xFFFFFFFF)) {
        row.AdapterRam = static_cast<uint32_t>(value.signed_value);
      } else {
        fails = true;
      }
    }
    FUZZ_CHECK(rows_asked < asked.size() && asked[rows_asked].size() == properties_read);
    for (size_t i = 0; i < properties_read; ++i) {
      FUZZ_CHECK(asked[rows_asked][i] == kFieldOrder[i]);
    }
    ++rows_asked;
    if (fails) {
      break;
    }
    expected.push_back(row);
  }
  FUZZ_CHECK(next_step == steps_taken);
  FUZZ_CHECK(asked.size() == rows_asked);
  FUZZ_CHECK(rows.ok() == !fails);
  if (!rows.ok()) {
    return 0;
  }
  FUZZ_CHECK(rows.value().size() == expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const VideoControllerRow& a = rows.value()[i];
    const VideoControllerRow& b = expected[i];
    FUZZ_CHECK(a.Name == b.Name && a.VideoProcessor == b.VideoProcessor &&
               a.AdapterCompatibility == b.AdapterCompatibility && a.DeviceId == b.DeviceId &&
               a.AdapterRam == b.AdapterRam);
  }

  // The provider takes the first row as it is; no row, no provider.
  const Outcome<WindowsGpuFields> fields = windows_gpu_fields(rows.value());
  FUZZ_CHECK(fields.ok() == !expected.empty());
  if (fields.ok()) {
    FUZZ_CHECK(fields.value().model == expected[0].Name);
    FUZZ_CHECK(fields.value().total_vram == expected[0].AdapterRam);
  }
  return 0;
}
