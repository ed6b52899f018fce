#pragma once
// Short UTF-16 names for the scripted sources, drawn mostly from a few units so that the fuzzer
// makes equal names, names cut by a NUL and names broken by an unpaired surrogate often.
#include <string>

#include "common/fuzz_input.h"

namespace norvane::fuzz {

inline std::u16string name_units(FuzzInput& input, size_t max_units) {
  static constexpr char16_t kUnits[] = {u'a', u'b', u':', u'\\', u'\0', 0xD800, 0xDC00, 0x00E9};
  std::u16string units;
  const size_t n = input.count(max_units);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = input.byte();
    units.push_back(b < 0xF0 ? kUnits[b % 8] : static_cast<char16_t>(input.u16()));
  }
  return units;
}

}  // namespace norvane::fuzz
