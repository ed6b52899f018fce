// The replacing UTF-16 decoding (registry texts, executable names, labels, mount paths): every
// unpaired surrogate becomes U+FFFD and nothing else changes, so the text is what iconv writes for
// the units with those surrogates replaced. Input: the UTF-16 units, little-endian.
#include <cstddef>
#include <cstdint>

#include "common/fuzz_input.h"
#include "common/text.h"
#include "common/utf16_oracle.h"
#include "disks_network/disk_compute.h"
#include "host_processor/host_compute.h"

using norvane::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const std::u16string units = input.rest_units();

  std::u16string repaired = units;
  for (size_t i = 0; i < units.size(); ++i) {
    if (norvane::fuzz::is_unpaired_surrogate(units, i)) {
      repaired[i] = u'\uFFFD';
    }
  }
  const std::optional<std::string> expected = norvane::fuzz::iconv_utf16_to_utf8(repaired);
  FUZZ_CHECK(expected.has_value());
  const std::string text = norvane::utf16_to_utf8_replacing(units);
  FUZZ_CHECK(text == *expected);
  FUZZ_CHECK(norvane::is_valid_utf8(text));
  FUZZ_CHECK(norvane::utf8_to_utf16(text) == repaired);

  // A registry value loses all NULs at its end, a label everything from its first NUL.
  const std::u16string_view view(units);
  const size_t kept = view.find_last_not_of(u'\0');
  const std::u16string_view without_nuls = view.substr(0, kept == view.npos ? 0 : kept + 1);
  FUZZ_CHECK(norvane::registry_text_from_units(units) ==
             norvane::utf16_to_utf8_replacing(without_nuls));
  FUZZ_CHECK(norvane::label_text(units) ==
             norvane::utf16_to_utf8_replacing(view.substr(0, view.find(u'\0'))));
  return 0;
}
