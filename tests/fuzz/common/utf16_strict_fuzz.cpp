// The strict UTF-16 decoding (host names, interface aliases, adapter names): units that hold an
// unpaired surrogate give no text; all others give exactly the UTF-8 that iconv writes, which
// encodes back to the same units. Input: the UTF-16 units, little-endian.
#include <cstddef>
#include <cstdint>

#include "common/fuzz_input.h"
#include "common/text.h"
#include "common/utf16_oracle.h"
#include "disks_network/interface_table.h"
#include "host_processor/host_compute.h"

using norvane::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const std::u16string units = input.rest_units();

  bool broken = false;
  for (size_t i = 0; i < units.size(); ++i) {
    broken = broken || norvane::fuzz::is_unpaired_surrogate(units, i);
  }
  const std::optional<std::string> text = norvane::utf16_to_utf8_strict(units);
  FUZZ_CHECK(text.has_value() == !broken);
  FUZZ_CHECK(text == norvane::fuzz::iconv_utf16_to_utf8(units));
  if (text) {
    FUZZ_CHECK(norvane::is_valid_utf8(*text));
    FUZZ_CHECK(norvane::utf8_to_utf16(*text) == units);
  }

  // Names stop at the first NUL; an alias also after 257 units, however long its field.
  const std::u16string_view view(units);
  const std::u16string_view before_nul = view.substr(0, view.find(u'\0'));
  FUZZ_CHECK(norvane::host_name_from_units(units) == norvane::utf16_to_utf8_strict(before_nul));
  const std::u16string_view alias = view.substr(0, norvane::kMaxAliasUnits);
  FUZZ_CHECK(norvane::alias_name(units) ==
             norvane::utf16_to_utf8_strict(alias.substr(0, alias.find(u'\0'))));
  return 0;
}
