/*
 * Turns native service entries and connection rows into the records that JavaScript receives.
 * Services stop at a vector of plain structs and touch no Node-API, so that step can run on a
 * module thread. Connections go on to a napi_value and therefore need the JavaScript thread. Row
 * order is kept in both.
 */
#include "services/lists_form.h"

#include <utility>

#include "disks_network/network_text.h"

namespace norvane::ext {
namespace {

uint32_t family_number(const IpAddress& address) {
  return address.family == IpFamily::V4 ? 4 : 6;
}

// Usable in a static_assert, unlike strcmp. The loop stops at the first difference or at the end
// of `a`, so a prefix fails: "ab" against "abc" ends comparing '\0' with 'c'.
constexpr bool same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The counts' member names are the state names, in the same order: checked here, so that the two
// lists cannot drift and count a state under another's name.
template <size_t... I>
constexpr bool names_are_the_states(std::index_sequence<I...>) {
  constexpr auto fields = JsTcpStates::fields();
  return (same_text(std::get<I>(fields).name, kTcpStateNames[I]) && ...);
}
// The name check visits just kTcpStateCount fields, so a surplus field would get past it without
// this size check.
static_assert(std::tuple_size_v<decltype(JsTcpStates::fields())> == kTcpStateCount);
static_assert(names_are_the_states(std::make_index_sequence<kTcpStateCount>{}));

JsTcpStates states_form(const std::vector<ConnectionRow>& tcp) {
  const std::array<uint32_t, kTcpStateCount> counts = count_tcp_states(tcp);
  JsTcpStates form;
  size_t i = 0;
  // The comma fold runs left to right, so the i++ pairs the first field with counts[0], the second
  // with counts[1], and so on.
  std::apply([&](const auto&... field) { ((form.*(field.member) = counts[i++]), ...); },
             JsTcpStates::fields());
  return form;
}

// Process id 0 is passed on as an owner only when the tables say it is a real process.
std::optional<uint32_t> owner(const ConnectionTables& tables, uint32_t pid) {
  if (pid == 0 && !tables.zero_pid_is_a_process) {
    return std::nullopt;
  }
  return pid;
}

}  // namespace

std::vector<JsService> to_js_form(const std::vector<ServiceEntry>& services) {
  std::vector<JsService> forms;
  forms.reserve(services.size());
  for (const ServiceEntry& s : services) {
    JsService form;
    form.name = s.status.name;
    form.displayName = s.status.display_name;
    form.state = service_state_name(s.status.state);
    if (s.start_type) {
      form.startType = service_start_type_name(*s.start_type);
    }
    if (s.status.pid != 0) {
      form.pid = s.status.pid;
    }
    forms.push_back(std::move(form));
  }
  return forms;
}

node::Result<napi_value> connections_value(napi_env env, const ConnectionTables& tables) {
  std::vector<JsTcpConnection> tcp;
  tcp.reserve(tables.tcp.size());
  for (const ConnectionRow& r : tables.tcp) {
    tcp.push_back({family_number(r.local), ip_address_text(r.local), r.local_port,
                   ip_address_text(r.remote), r.remote_port, tcp_state_name(r.state),
                   owner(tables, r.pid)});
  }
  std::vector<JsUdpEndpoint> udp;
  udp.reserve(tables.udp.size());
  for (const ConnectionRow& r : tables.udp) {
    udp.push_back(
        {family_number(r.local), ip_address_text(r.local), r.local_port, owner(tables, r.pid)});
  }
  if (!tables.tcp_read) {
    return node::convert_record(env, JsConnectionsWithoutStates{std::move(tcp), std::move(udp)});
  }
  // Counts come from tables.tcp because the local tcp has already been moved from when states_form
  // runs.
  return node::convert_record(
      env, JsConnections{std::move(tcp), std::move(udp), states_form(tables.tcp)});
}

}  // namespace norvane::ext
