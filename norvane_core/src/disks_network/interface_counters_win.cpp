#include "disks_network/interface_counters.h"
#include "disks_network/mib_if_table_win.h"

namespace norvane {
namespace {

InterfaceCounterRow counter_row_of(const MIB_IF_ROW2& mib) {
  InterfaceCounterRow row;
  row.index = mib.InterfaceIndex;
  // The whole field; the terminator is looked for above the reader.
  row.alias.assign(reinterpret_cast<const char16_t*>(mib.Alias),
                   sizeof(mib.Alias) / sizeof(mib.Alias[0]));
  row.hardwareInterface = mib.InterfaceAndOperStatusFlags.HardwareInterface != 0;
  row.filterInterface = mib.InterfaceAndOperStatusFlags.FilterInterface != 0;
  row.type = static_cast<uint32_t>(mib.Type);
  row.operStatus = static_cast<uint32_t>(mib.OperStatus);
  row.transmitLinkSpeed = mib.TransmitLinkSpeed;
  row.receiveLinkSpeed = mib.ReceiveLinkSpeed;
  row.inOctets = mib.InOctets;
  row.outOctets = mib.OutOctets;
  row.inUcastPkts = mib.InUcastPkts;
  row.inNUcastPkts = mib.InNUcastPkts;
  row.outUcastPkts = mib.OutUcastPkts;
  row.outNUcastPkts = mib.OutNUcastPkts;
  row.inErrors = mib.InErrors;
  row.outErrors = mib.OutErrors;
  row.inDiscards = mib.InDiscards;
  row.outDiscards = mib.OutDiscards;
  return row;
}

}  // namespace

std::vector<InterfaceCounters> read_interface_counters() {
  win::MibIfTable table;
  if (GetIfTable2(table.receive()) != NO_ERROR || table.get() == nullptr) {
    return {};
  }
  std::vector<InterfaceCounterRow> rows;
  rows.reserve(table.get()->NumEntries);
  for (ULONG i = 0; i < table.get()->NumEntries; ++i) {
    rows.push_back(counter_row_of(table.get()->Table[i]));
  }
  return interface_counters_of(rows);
}

}  // namespace norvane
