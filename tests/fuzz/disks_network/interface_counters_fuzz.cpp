// Two readings of the interface counters from scripted GetIfTable2 rows, and the rates between
// them. The readings must list each name once, never a filter-module row, every other row's name
// in the order of its last occurrence, with the row's own counters; the rates of each interface
// must be the difference per second of the reading of the same index and name before it, or
// absent when there is none, when a counter went backwards or the interval is not positive.
// Input: a byte of seconds (0 gives a zero interval, 255 a negative one), then for each of the two
// readings a count of rows up to 6; per row an index byte (few values, so that they repeat), a
// byte of switches (1: filter module, 2: up, 4: transmit speed unknown, 8: receive speed 0), the
// alias, and four 16-bit counters (received and sent bytes and packets).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/fuzz_input.h"
#include "common/text.h"
#include "disks_network/interface_counters.h"
#include "disks_network/interface_table.h"
#include "disks_network/name_units.h"

using norvane::fuzz::FuzzInput;
using namespace norvane;

namespace {

InterfaceCounterRow scripted_row(FuzzInput& input) {
  InterfaceCounterRow row;
  row.index = input.byte() % 4;
  const uint8_t bits = input.byte();
  row.filterInterface = (bits & 1) != 0;
  row.operStatus = (bits & 2) != 0 ? kOperStatusUp : 2;
  row.transmitLinkSpeed = (bits & 4) != 0 ? UINT64_MAX : 1000;
  row.receiveLinkSpeed = (bits & 8) != 0 ? 0 : 100;
  row.alias = fuzz::name_units(input, 4);
  row.inOctets = input.u16();
  row.outOctets = input.u16();
  row.inUcastPkts = input.u16();
  row.outUcastPkts = input.u16();
  return row;
}

std::vector<InterfaceCounterRow> scripted_rows(FuzzInput& input) {
  std::vector<InterfaceCounterRow> rows;
  const size_t n = input.count(6);
  for (size_t i = 0; i < n; ++i) {
    rows.push_back(scripted_row(input));
  }
  return rows;
}

std::string name_of(const InterfaceCounterRow& row) {
  return utf16_to_utf8_replacing(until_first_nul(row.alias));
}

// The reading the rules make of the rows, worked out the long way.
void check_reading(const std::vector<InterfaceCounterRow>& rows,
                   const std::vector<InterfaceCounters>& reading) {
  std::vector<const InterfaceCounterRow*> kept;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].filterInterface) {
      continue;
    }
    bool later = false;
    for (size_t j = i + 1; j < rows.size(); ++j) {
      later = later || (!rows[j].filterInterface && name_of(rows[j]) == name_of(rows[i]));
    }
    if (!later) {
      kept.push_back(&rows[i]);
    }
  }
  FUZZ_CHECK(reading.size() == kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    const InterfaceCounterRow& row = *kept[i];
    const InterfaceCounters& c = reading[i];
    FUZZ_CHECK(c.name == name_of(row));
    FUZZ_CHECK(c.index == row.index);
    FUZZ_CHECK(c.up == (row.operStatus == kOperStatusUp));
    // The larger known direction; all ones and 0 are unknown.
    const std::optional<uint64_t> speed =
        row.transmitLinkSpeed == 1000 ? std::optional<uint64_t>(1000)
        : row.receiveLinkSpeed == 100 ? std::optional<uint64_t>(100)
                                      : std::nullopt;
    FUZZ_CHECK(c.linkSpeed == speed);
    FUZZ_CHECK(c.receivedBytes == row.inOctets && c.sentBytes == row.outOctets);
    FUZZ_CHECK(c.receivedPackets == row.inUcastPkts && c.sentPackets == row.outUcastPkts);
    for (size_t j = i + 1; j < kept.size(); ++j) {
      FUZZ_CHECK(reading[j].name != c.name);
    }
  }
}

std::optional<double> expected_rate(uint64_t previous, uint64_t now, double seconds) {
  if (!(seconds > 0) || now < previous) {
    return std::nullopt;
  }
  return static_cast<double>(now - previous) / seconds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t seconds_byte = input.byte();
  const double seconds = seconds_byte == 255 ? -1.0 : seconds_byte / 4.0;
  const std::vector<InterfaceCounterRow> first_rows = scripted_rows(input);
  const std::vector<InterfaceCounterRow> second_rows = scripted_rows(input);
  const std::vector<InterfaceCounters> first = interface_counters_of(first_rows);
  const std::vector<InterfaceCounters> second = interface_counters_of(second_rows);
  check_reading(first_rows, first);
  check_reading(second_rows, second);

  const std::vector<InterfaceRates> rates = match_interface_rates(first, second, seconds);
  FUZZ_CHECK(rates.size() == second.size());
  for (size_t i = 0; i < second.size(); ++i) {
    const InterfaceCounters* previous = nullptr;
    for (const InterfaceCounters& earlier : first) {
      if (earlier.index == second[i].index && earlier.name == second[i].name) {
        FUZZ_CHECK(previous == nullptr);  // names are unique within a reading
        previous = &earlier;
      }
    }
    const InterfaceRates& r = rates[i];
    if (previous == nullptr) {
      FUZZ_CHECK(!r.receivedBytesPerSecond && !r.sentBytesPerSecond &&
                 !r.receivedPacketsPerSecond && !r.sentPacketsPerSecond);
      continue;
    }
    FUZZ_CHECK(r.receivedBytesPerSecond ==
               expected_rate(previous->receivedBytes, second[i].receivedBytes, seconds));
    FUZZ_CHECK(r.sentBytesPerSecond ==
               expected_rate(previous->sentBytes, second[i].sentBytes, seconds));
    FUZZ_CHECK(r.receivedPacketsPerSecond ==
               expected_rate(previous->receivedPackets, second[i].receivedPackets, seconds));
    FUZZ_CHECK(r.sentPacketsPerSecond ==
               expected_rate(previous->sentPackets, second[i].sentPackets, seconds));
  }
  return 0;
}
