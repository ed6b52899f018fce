// The walk of the service manager's answer over any bytes: counts and name pointers that point
// anywhere must keep every read inside the answer (ASan stops the run otherwise), and an answer
// that is taken gives exactly its count of services, each name no longer than the answer allows.
// Input: eight bytes of the buffer's address, four of the count, then the answer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/fuzz_input.h"
#include "services/service_list.h"

using norvane::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint64_t base_address = input.u64();
  const uint32_t count = input.u32();
  // A copy of exactly the answer's size, so that a read past its end is one ASan sees.
  const std::string rest = input.rest_bytes();
  const std::vector<unsigned char> answer(rest.begin(), rest.end());
  const std::optional<std::vector<norvane::ServiceStatus>> services =
      norvane::walk_service_list(answer.data(), answer.size(), count, base_address);
  if (services) {
    FUZZ_CHECK(services->size() == count);
    FUZZ_CHECK(count <= answer.size() / norvane::kServiceEntryBytes);
    for (const norvane::ServiceStatus& s : *services) {
      // Each unit gives at most three bytes of UTF-8 (a replaced one too; a pair gives four).
      FUZZ_CHECK(s.name.size() <= answer.size() / 2 * 3);
      FUZZ_CHECK(s.display_name.size() <= answer.size() / 2 * 3);
    }
  }
  return 0;
}
