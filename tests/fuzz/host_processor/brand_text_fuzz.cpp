// UTF-8 validation, which decides whether the processor's brand bytes (CPUID, which a hypervisor
// sets as it likes) and NVML's texts are shown, checked against iconv's UTF-8 decoder: overlong
// forms, encoded surrogates, values above U+10FFFF, stray and missing continuation bytes are all
// refused by both. Text handed back to Windows is encoded to the same units as iconv's, and a
// broken sequence becomes U+FFFD. Input: the highest extended leaf (four bytes), the twelve
// brand registers (48 bytes, EAX EBX ECX EDX of each leaf, low byte first), then more text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/fuzz_input.h"
#include "common/text.h"
#include "common/utf16_oracle.h"
#include "host_processor/cpu_compute.h"

using norvane::fuzz::FuzzInput;
using norvane::fuzz::iconv_utf8_to_utf16;

namespace {

void check_text(const std::string& bytes) {
  const std::optional<std::u16string> expected = iconv_utf8_to_utf16(bytes);
  FUZZ_CHECK(norvane::is_valid_utf8(bytes) == expected.has_value());
  const std::u16string units = norvane::utf8_to_utf16(bytes);
  if (expected) {
    FUZZ_CHECK(units == *expected);
    FUZZ_CHECK(norvane::utf16_to_utf8_strict(units) == bytes);
  } else {
    // Replacement makes well-formed units that hold at least one U+FFFD.
    FUZZ_CHECK(units.find(u'\uFFFD') != std::u16string::npos);
    FUZZ_CHECK(norvane::utf16_to_utf8_strict(units).has_value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint32_t highest_leaf = input.u32();
  norvane::BrandRegisters registers{};
  std::string brand_bytes;
  for (uint32_t& reg : registers) {
    reg = input.u32();
    for (int shift = 0; shift < 32; shift += 8) {
      brand_bytes.push_back(static_cast<char>((reg >> shift) & 0xFF));
    }
  }
  const std::string rest = input.rest_bytes();

  // The brand: the 48 bytes up to the first zero byte, when the leaves exist and that is UTF-8.
  const std::string cut = brand_bytes.substr(0, brand_bytes.find('\0'));
  const bool shown = highest_leaf >= norvane::kLastBrandLeaf && norvane::is_valid_utf8(cut);
  FUZZ_CHECK(norvane::brand_text(highest_leaf, registers) == (shown ? cut : std::string()));

  check_text(cut);
  check_text(brand_bytes + rest);
  return 0;
}
