// The rows of a connection table over any bytes, for each of the four tables: a count that does
// not fit must refuse the table, and one that fits must give exactly that many rows, every read
// inside the answer (ASan stops the run otherwise).
// Input: one byte choosing the table, then the answer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/fuzz_input.h"
#include "common/little_endian.h"
#include "connections/connection_table.h"

using norvane::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const auto kind = static_cast<norvane::TableKind>(input.count(3));
  const std::string rest = input.rest_bytes();
  const std::vector<unsigned char> answer(rest.begin(), rest.end());
  const std::optional<std::vector<norvane::ConnectionRow>> rows =
      norvane::read_connection_table(kind, answer.data(), answer.size());
  const size_t row = norvane::connection_row_bytes(kind);
  if (answer.size() < 4) {
    FUZZ_CHECK(!rows);
    return 0;
  }
  const uint32_t count = norvane::load32(answer.data());
  FUZZ_CHECK(rows.has_value() == (count <= (answer.size() - 4) / row));
  if (rows) {
    FUZZ_CHECK(rows->size() == count);
    for (const norvane::ConnectionRow& r : *rows) {
      FUZZ_CHECK(r.local.family == r.remote.family);
    }
  }
  return 0;
}
