#pragma once
// The JavaScript forms of the service list and the connection tables: codes as the package's
// names, addresses as text, ports and process ids as numbers; what the system did not give left
// out.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "connections/connection_table.h"
#include "convert.h"
#include "services/service_list.h"

namespace norvane::ext {

struct JsService {
  std::string name;
  std::string displayName;
  std::optional<std::string> state;      // absent for a code the system does not document
  std::optional<std::string> startType;  // absent where the service's key has no readable Start
  std::optional<uint32_t> pid;           // absent while the service runs in no process
  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsService, name), NORVANE_FIELD(JsService, displayName),
                           NORVANE_FIELD(JsService, state), NORVANE_FIELD(JsService, startType),
                           NORVANE_FIELD(JsService, pid));
  }
};

struct JsTcpConnection {
  uint32_t family = 4;
  std::string localAddress;
  uint32_t localPort = 0;
  std::string remoteAddress;
  uint32_t remotePort = 0;
  std::optional<std::string> state;  // absent for a code the system does not document
  std::optional<uint32_t> pid;       // absent where the system names no owner
  static constexpr auto fields() {
    return std::make_tuple(
        NORVANE_FIELD(JsTcpConnection, family), NORVANE_FIELD(JsTcpConnection, localAddress),
        NORVANE_FIELD(JsTcpConnection, localPort), NORVANE_FIELD(JsTcpConnection, remoteAddress),
        NORVANE_FIELD(JsTcpConnection, remotePort), NORVANE_FIELD(JsTcpConnection, state),
        NORVANE_FIELD(JsTcpConnection, pid));
  }
};

struct JsUdpEndpoint {
  uint32_t family = 4;
  std::string localAddress;
  uint32_t localPort = 0;
  std::optional<uint32_t> pid;  // absent where the system names no owner
  static constexpr auto fields() {
    return std::make_tuple(
        NORVANE_FIELD(JsUdpEndpoint, family), NORVANE_FIELD(JsUdpEndpoint, localAddress),
        NORVANE_FIELD(JsUdpEndpoint, localPort), NORVANE_FIELD(JsUdpEndpoint, pid));
  }
};

// One count per documented state, in the system's order; the names are kTcpStateNames', which a
// static_assert in lists_form.cpp keeps in step with these members.
struct JsTcpStates {
  uint32_t closed = 0, listen = 0, synSent = 0, synReceived = 0, established = 0, finWait1 = 0,
           finWait2 = 0, closeWait = 0, closing = 0, lastAck = 0, timeWait = 0, deleteTcb = 0;
  static constexpr auto fields() {
    return std::make_tuple(
        NORVANE_FIELD(JsTcpStates, closed), NORVANE_FIELD(JsTcpStates, listen),
        NORVANE_FIELD(JsTcpStates, synSent), NORVANE_FIELD(JsTcpStates, synReceived),
        NORVANE_FIELD(JsTcpStates, established), NORVANE_FIELD(JsTcpStates, finWait1),
        NORVANE_FIELD(JsTcpStates, finWait2), NORVANE_FIELD(JsTcpStates, closeWait),
        NORVANE_FIELD(JsTcpStates, closing), NORVANE_FIELD(JsTcpStates, lastAck),
        NORVANE_FIELD(JsTcpStates, timeWait), NORVANE_FIELD(JsTcpStates, deleteTcb));
  }
};

struct JsConnections {
  std::vector<JsTcpConnection> tcp;
  std::vector<JsUdpEndpoint> udp;
  JsTcpStates tcpStates;
  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsConnections, tcp), NORVANE_FIELD(JsConnections, udp),
                           NORVANE_FIELD(JsConnections, tcpStates));
  }
};

// The same without the counts, where no TCP table could be had: no count is not a count of 0.
struct JsConnectionsWithoutStates {
  std::vector<JsTcpConnection> tcp;
  std::vector<JsUdpEndpoint> udp;
  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsConnectionsWithoutStates, tcp),
                           NORVANE_FIELD(JsConnectionsWithoutStates, udp));
  }
};

std::vector<JsService> to_js_form(const std::vector<ServiceEntry>& services);

node::Result<napi_value> connections_value(napi_env env, const ConnectionTables& tables);

}  // namespace norvane::ext
