#pragma once
// The C library's own UTF-16 decoder (iconv), as a second opinion on ours: it refuses any unpaired
// surrogate and otherwise writes the same UTF-8 as any correct decoder.
#include <iconv.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "common/fuzz_input.h"

namespace norvane::fuzz {

inline std::optional<std::string> iconv_utf16_to_utf8(std::u16string_view units) {
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1));
  std::string in;
  for (const char16_t u : units) {
    in.push_back(static_cast<char>(u & 0xFF));
    in.push_back(static_cast<char>(u >> 8));
  }
  // Each unit gives at most three bytes (a pair gives four for two units).
  std::string out(units.size() * 3, '\0');
  char* in_at = in.data();
  size_t in_left = in.size();
  char* out_at = out.data();
  size_t out_left = out.size();
  const size_t result = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) {
    FUZZ_CHECK(errno == EILSEQ || errno == EINVAL);
    return std::nullopt;
  }
  out.resize(out.size() - out_left);
  return out;
}

// Whether units[i] is a surrogate without its partner: a high surrogate not followed by a low
// one, or a low surrogate not preceded by a high one.
inline bool is_unpaired_surrogate(std::u16string_view units, size_t i) {
  const auto high = [](char16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
  const auto low = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  if (high(units[i])) {
    return i + 1 >= units.size() || !low(units[i + 1]);
  }
  if (low(units[i])) {
    return i == 0 || !high(units[i - 1]);
  }
  return false;
}

}  // namespace norvane::fuzz
