#pragma once
// The system's counted strings (UNICODE_STRING) inside an answer it wrote into our buffer: a
// length in bytes, a maximum length, 4 bytes of padding and the buffer's address on 64-bit
// Windows. The string's units lie in the same answer (the process list's image names, a process's
// command line), so they are found through the address the answer had when the system wrote it.
// Pure: no Windows header.
#include <cstddef>
#include <cstdint>
#include <string>

namespace norvane {

// The bytes of one UNICODE_STRING on 64-bit Windows.
constexpr size_t kUnicodeStringBytes = 16;

// Where a UNICODE_STRING points and how many bytes it counts (its length rounded down to whole
// units), read from its 16 bytes at `at`.
struct CountedString {
  uint64_t address = 0;
  size_t length = 0;  // bytes, even
};
CountedString counted_string_at(const unsigned char* at);

// The units of the UNICODE_STRING at `bytes + at`, when both the string and the units it points
// to lie inside the `size` bytes of the answer written at `base_address`; empty otherwise (a
// string pointing elsewhere is not read).
std::u16string counted_string_units(const unsigned char* bytes, size_t size, uint64_t base_address,
                                    size_t at);

// The units of `length` bytes (rounded down to whole units) read from `bytes`.
std::u16string units_of(const unsigned char* bytes, size_t length);

}  // namespace norvane
