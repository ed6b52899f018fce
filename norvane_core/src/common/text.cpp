#include "common/text.h"

#include <cstdint>

namespace norvane {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes the code point at units[i], advancing i. Returns nothing for an unpaired surrogate.
std::optional<char32_t> next_code_point(std::u16string_view units, size_t& i) {
  const char16_t u = units[i++];
  if (is_high_surrogate(u)) {
    if (i < units.size() && is_low_surrogate(units[i])) {
      const char16_t low = units[i++];
      return static_cast<char32_t>(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                   (static_cast<char32_t>(low) - 0xDC00));
    }
    return std::nullopt;
  }
  if (is_low_surrogate(u)) {
    return std::nullopt;
  }
  return static_cast<char32_t>(u);
}

// Decodes one UTF-8 sequence at bytes[i], advancing i; nothing when the sequence is invalid
// (overlong forms, surrogates and values above U+10FFFF included).
std::optional<char32_t> next_utf8(std::string_view bytes, size_t& i) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return std::nullopt;
  }
  if (bytes.size() - i < len) {
    i = bytes.size();
    return std::nullopt;
  }
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(bytes[i + k]);
    if ((b & 0xC0) != 0x80) {
      i += k;
      return std::nullopt;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return std::nullopt;
  }
  return cp;
}

}  // namespace

std::optional<std::string> utf16_to_utf8_strict(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size();) {
    const auto cp = next_code_point(units, i);
    if (!cp) {
      return std::nullopt;
    }
    append_utf8(out, *cp);
  }
  return out;
}

std::string utf16_to_utf8_replacing(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size();) {
    append_utf8(out, next_code_point(units, i).value_or(kReplacement));
  }
  return out;
}

std::u16string_view until_first_nul(std::u16string_view units) {
  const auto nul = units.find(u'\0');
  return nul == std::u16string_view::npos ? units : units.substr(0, nul);
}

std::u16string_view without_trailing_nuls(std::u16string_view units) {
  while (!units.empty() && units.back() == u'\0') {
    units.remove_suffix(1);
  }
  return units;
}

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    if (!next_utf8(bytes, i)) {
      return false;
    }
  }
  return true;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = next_utf8(text, i).value_or(kReplacement);
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace norvane
