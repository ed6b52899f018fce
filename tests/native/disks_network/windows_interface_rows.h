#pragma once
// GetIfTable2 as a Windows 11 desktop with Hyper-V answers it, in the order Windows lists it: the
// loopback pseudo-interface; an Ethernet adapter with the three filter rows every wired adapter
// gets (WFP native MAC layer, QoS packet scheduler, WFP 802.3 MAC layer) and the virtual switch's
// extension filter, as it is bound to an external Hyper-V switch; the switch's extension adapter;
// the host's vEthernet adapter on that switch with its own filter rows; Wi-Fi with the five
// filters of a wireless adapter; a Teredo tunnel. Filter rows repeat the flags and the counters
// of the adapter below them. The host's traffic over the switch is counted on vEthernet and on
// Ethernet both; Teredo's on Teredo and on the adapter that carries it.
#include <cstdint>
#include <string>
#include <vector>

#include "disks_network/interface_counters.h"
#include "disks_network/interface_table.h"

namespace norvane::fixture {

constexpr uint32_t kIfTypeEthernet = 6;
constexpr uint32_t kIfTypeIeee80211 = 71;

struct WindowsRow {
  const char16_t* alias;
  uint32_t index;
  uint32_t type;
  bool hardware;
  bool filter;
  uint64_t received;  // `step` times this many bytes
  uint64_t sent;
};

// The rows after `step` steps of traffic: Ethernet carries 5,000 bytes in and 800 out a step, of
// which the host's 4,000 and 700 also cross vEthernet; Wi-Fi 2,000 and 300; Teredo 100 and 100.
inline std::vector<InterfaceCounterRow> windows_desktop_rows(uint64_t step) {
  const WindowsRow rows[] = {
      {u"Loopback Pseudo-Interface 1", 1, kIfTypeSoftwareLoopback, false, false, 0, 0},
      {u"Ethernet", 12, kIfTypeEthernet, true, false, 5000, 800},
      {u"Ethernet-WFP Native MAC Layer LightWeight Filter-0000", 30, kIfTypeEthernet, true, true,
       5000, 800},
      {u"Ethernet-Hyper-V Virtual Switch Extension Filter-0000", 31, kIfTypeEthernet, true, true,
       5000, 800},
      {u"Ethernet-QoS Packet Scheduler-0000", 32, kIfTypeEthernet, true, true, 5000, 800},
      {u"Ethernet-WFP 802.3 MAC Layer LightWeight Filter-0000", 33, kIfTypeEthernet, true, true,
       5000, 800},
      {u"Hyper-V Virtual Switch Extension Adapter", 14, kIfTypeEthernet, false, false, 0, 0},
      {u"vEthernet (External Switch)", 22, kIfTypeEthernet, false, false, 4000, 700},
      {u"vEthernet (External Switch)-WFP Native MAC Layer LightWeight Filter-0000", 40,
       kIfTypeEthernet, false, true, 4000, 700},
      {u"vEthernet (External Switch)-QoS Packet Scheduler-0000", 41, kIfTypeEthernet, false, true,
       4000, 700},
      {u"vEthernet (External Switch)-WFP 802.3 MAC Layer LightWeight Filter-0000", 42,
       kIfTypeEthernet, false, true, 4000, 700},
      {u"Wi-Fi", 9, kIfTypeIeee80211, true, false, 2000, 300},
      {u"Wi-Fi-WFP Native MAC Layer LightWeight Filter-0000", 50, kIfTypeIeee80211, true, true,
       2000, 300},
      {u"Wi-Fi-Virtual WiFi Filter Driver-0000", 51, kIfTypeIeee80211, true, true, 2000, 300},
      {u"Wi-Fi-Native WiFi Filter Driver-0000", 52, kIfTypeIeee80211, true, true, 2000, 300},
      {u"Wi-Fi-QoS Packet Scheduler-0000", 53, kIfTypeIeee80211, true, true, 2000, 300},
      {u"Wi-Fi-WFP 802.3 MAC Layer LightWeight Filter-0000", 54, kIfTypeIeee80211, true, true, 2000,
       300},
      {u"Teredo Tunneling Pseudo-Interface", 16, kIfTypeTunnel, false, false, 100, 100},
  };
  std::vector<InterfaceCounterRow> table;
  for (const WindowsRow& w : rows) {
    InterfaceCounterRow r;
    r.index = w.index;
    r.alias = w.alias;
    r.alias.resize(kMaxAliasUnits + 1, u'\0');
    r.type = w.type;
    r.hardwareInterface = w.hardware;
    r.filterInterface = w.filter;
    r.operStatus = kOperStatusUp;
    r.inOctets = w.received * step;
    r.outOctets = w.sent * step;
    table.push_back(std::move(r));
  }
  return table;
}

}  // namespace norvane::fixture
