// The command line in an answer to ProcessCommandLineInformation, over any bytes: a string whose
// length or buffer points anywhere must keep every read inside the answer (ASan stops the run
// otherwise) and give no more units than the answer holds after the string itself.
// Input: eight bytes of the answer's address, then the answer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/fuzz_input.h"
#include "common/unicode_string.h"
#include "host_processor/process_detail.h"

using norvane::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint64_t base_address = input.u64();
  // A copy of exactly the answer's size, so that a read past its end is one ASan sees.
  const std::string rest = input.rest_bytes();
  const std::vector<unsigned char> answer(rest.begin(), rest.end());
  const std::optional<std::u16string> line =
      norvane::command_line_of_answer(answer.data(), answer.size(), base_address);
  if (line) {
    FUZZ_CHECK(line->size() <= answer.size() / 2);
    FUZZ_CHECK(answer.size() >= norvane::kUnicodeStringBytes);
  }
  return 0;
}
