#pragma once
// The C library's own UTF-16 and UTF-8 decoders (iconv), as a second opinion on ours: they refuse
// any unpaired surrogate or broken UTF-8 and otherwise write what any correct decoder writes.
#include <iconv.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/fuzz_input.h"

namespace norvane::fuzz {

// `in` converted by iconv from the encoding `from` to `to`, into at most `capacity` bytes; nothing
// where iconv refuses the input.
inline std::optional<std::string> iconv_convert(const char* to, const char* from, std::string in,
                                                size_t capacity) {
  iconv_t cd = iconv_open(to, from);
  FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1));
  std::string out(capacity, '\0');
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

inline std::optional<std::string> iconv_utf16_to_utf8(std::u16string_view units) {
  std::string in;
  for (const char16_t u : units) {
    in.push_back(static_cast<char>(u & 0xFF));
    in.push_back(static_cast<char>(u >> 8));
  }
  // Each unit gives at most three bytes (a pair gives four for two units).
  return iconv_convert("UTF-8", "UTF-16LE", std::move(in), units.size() * 3);
}

// The C library's UTF-8 decoder, as a second opinion on our validation and encoding.
inline std::optional<std::u16string> iconv_utf8_to_utf16(std::string bytes) {
  // At most one unit (two bytes) per byte.
  const size_t capacity = bytes.size() * 2;
  const std::optional<std::string> out =
      iconv_convert("UTF-16LE", "UTF-8", std::move(bytes), capacity);
  if (!out) {
    return std::nullopt;
  }
  std::u16string units;
  for (size_t i = 0; i + 1 < out->size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>((*out)[i]) |
                                          (static_cast<unsigned char>((*out)[i + 1]) << 8)));
  }
  return units;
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
