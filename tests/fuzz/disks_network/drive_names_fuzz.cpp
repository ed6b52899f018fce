// The physical disk numbers among DOS device names. Every number found must come from a name that
// is "PhysicalDrive" (in any letter case) followed by exactly that number's decimal digits; every
// such name must give its number; the numbers are ascending and each once.
// Input: names separated by NUL bytes, most of them built around "PhysicalDrive" by the seeds.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fuzz_input.h"
#include "disks_network/disk_counters.h"

using namespace norvane;

namespace {

std::string lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

bool names_drive(const std::string& name, uint32_t number) {
  return lower(name) == "physicaldrive" + std::to_string(number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      names.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  names.push_back(current);

  const std::vector<uint32_t> numbers = physical_drive_numbers(names);
  for (size_t i = 0; i < numbers.size(); ++i) {
    FUZZ_CHECK(i == 0 || numbers[i - 1] < numbers[i]);
    bool named = false;
    for (const std::string& name : names) {
      named = named || names_drive(name, numbers[i]);
    }
    FUZZ_CHECK(named);
  }
  for (const std::string& name : names) {
    // A name that is a drive's must have given that drive's number.
    const std::string l = lower(name);
    if (l.size() > 13 && l.size() <= 23 && l.compare(0, 13, "physicaldrive") == 0) {
      const std::string digits = l.substr(13);
      bool all_digits = !digits.empty();
      for (const char c : digits) {
        all_digits = all_digits && c >= '0' && c <= '9';
      }
      if (all_digits && (digits.size() == 1 || digits[0] != '0')) {
        const unsigned long long value = std::stoull(digits);
        if (value <= UINT32_MAX) {
          bool found = false;
          for (const uint32_t n : numbers) {
            found = found || n == value;
          }
          FUZZ_CHECK(found);
        }
      }
    }
  }
  return 0;
}
