#pragma once
// What the fuzz targets share: reading structured values from the front of libFuzzer's input, and
// a check that stops the run with a message (libFuzzer saves the input that made it fail).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace norvane::fuzz {

// Reads little-endian values from the front of the input. Once the input is used up every read
// gives zeros, so a short input still describes a whole (small) case.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }
  size_t remaining() const { return empty() ? 0 : size_ - pos_; }

  uint8_t byte() { return empty() ? 0 : data_[pos_++]; }
  bool flag() { return (byte() & 1) != 0; }
  // A number from 0 to max, both included.
  size_t count(size_t max) { return byte() % (max + 1); }

  uint16_t u16() {
    const unsigned low = byte();
    return static_cast<uint16_t>(low | (static_cast<unsigned>(byte()) << 8));
  }
  uint32_t u32() {
    const uint32_t low = u16();
    return low | (static_cast<uint32_t>(u16()) << 16);
  }
  uint64_t u64() {
    const uint64_t low = u32();
    return low | (static_cast<uint64_t>(u32()) << 32);
  }

  std::u16string units(size_t n) {
    std::u16string out;
    for (size_t i = 0; i < n && !empty(); ++i) {
      out.push_back(static_cast<char16_t>(u16()));
    }
    return out;
  }

  // Everything not read yet, as bytes or as UTF-16 units (an odd last byte is left out).
  std::string rest_bytes() {
    std::string out(reinterpret_cast<const char*>(data_) + pos_, remaining());
    pos_ = size_;
    return out;
  }
  std::u16string rest_units() { return units(remaining() / 2); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", condition, file, line);
  std::abort();
}

// UTF-16 units as hexadecimal, for failure messages.
inline std::string hex_units(std::u16string_view units) {
  std::string out;
  char buffer[8];
  for (const char16_t u : units) {
    std::snprintf(buffer, sizeof buffer, "%04x ", static_cast<unsigned>(u));
    out += buffer;
  }
  return out;
}

}  // namespace norvane::fuzz

#define FUZZ_CHECK(condition)         \
  ((condition) ? static_cast<void>(0) \
               : ::norvane::fuzz::check_failed(#condition, __FILE__, __LINE__))
