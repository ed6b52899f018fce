#pragma once
// Fields of the system's answers read from their bytes: little-endian, as Windows writes them,
// byte by byte, so that no field needs its alignment (a recorded answer in a test has none).
#include <cstddef>
#include <cstdint>

namespace norvane {

inline uint64_t load_little_endian(const unsigned char* at, size_t width) {
  uint64_t value = 0;
  for (size_t i = width; i-- > 0;) {
    value = (value << 8) | at[i];
  }
  return value;
}
inline uint16_t load16(const unsigned char* at) {
  return static_cast<uint16_t>(load_little_endian(at, 2));
}
inline uint32_t load32(const unsigned char* at) {
  return static_cast<uint32_t>(load_little_endian(at, 4));
}
inline uint64_t load64(const unsigned char* at) {
  return load_little_endian(at, 8);
}
inline int64_t load_signed64(const unsigned char* at) {
  return static_cast<int64_t>(load64(at));
}

// A LARGE_INTEGER count: a negative one is no count.
inline uint64_t count_at(const unsigned char* at) {
  const int64_t value = load_signed64(at);
  return value < 0 ? 0 : static_cast<uint64_t>(value);
}

}  // namespace norvane
