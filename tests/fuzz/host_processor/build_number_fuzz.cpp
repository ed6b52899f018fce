// The build-number parse and the version text built on it, from a registry value that anyone with
// write access to the key can set. The parse must agree with std::from_chars on the digits after
// an optional '+', and the version text must carry the build text unchanged.
// Input: one byte (odd: the major version can be read), four bytes of major version, then the text.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/fuzz_input.h"
#include "host_processor/host_compute.h"

using norvane::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const bool major_known = input.flag();
  const uint32_t major_value = input.u32();
  const std::optional<uint32_t> registry_major =
      major_known ? std::optional<uint32_t>(major_value) : std::nullopt;
  const std::string text = input.rest_bytes();

  std::string_view digits(text);
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
  }
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars takes no sign for an unsigned type and stops at the first character that is not
  // a digit, so a whole match means: digits only, at least one, within 32 bits.
  const bool whole = error == std::errc() && end == digits.data() + digits.size();
  const std::optional<uint32_t> parsed = norvane::parse_build_number(text);
  FUZZ_CHECK(parsed.has_value() == whole);
  if (parsed) {
    FUZZ_CHECK(*parsed == value);
  }

  const bool windows_11 = parsed && *parsed >= norvane::kFirstWindows11Build;
  const uint32_t major = windows_11 ? 11u : registry_major.value_or(0u);
  FUZZ_CHECK(norvane::version_text(text, registry_major) ==
             std::to_string(major) + " (" + text + ")");
  return 0;
}
