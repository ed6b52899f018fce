// The records of `norvane --watch` for the functions that measure over a window of their own
// (getCpuInfo's load, the two process functions, getCurrentNetwork, getDiskInfo's transfer), made
// from a monitor sample, which covers the whole interval since the previous refresh, by the
// functions' own rules and JavaScript forms: the load's rounding, the process record with its
// "Unknown" fall-back and single-precision shares, the choice of the interface in use and its
// interval figures, the transfer's single-precision KiB. So the command's --watch --json prints
// for a figure what --json prints for it. Pure: no reading of the machine, only of the sample
// (and the getNetworkInfo records) handed in; the exports are the object `watch`.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "arguments.h"
#include "convert.h"
#include "disks_network/disk_compute.h"
#include "disks_network/network_compute.h"
#include "disks_network/network_text.h"
#include "error.h"
#include "functions/collected.h"
#include "host_processor/cpu_compute.h"
#include "host_processor/process_compute.h"
#include "napi_host.h"
#include "parts.h"

namespace norvane::ext {
namespace {

// --- Reading the sample: an absent or mistyped property reads as absent ---

napi_value property(napi_env env, napi_value object, const char* name) {
  napi_value value = nullptr;
  if (object == nullptr ||
      node::napi().napi_get_named_property(env, object, name, &value) != napi_ok) {
    return nullptr;
  }
  return value;
}

std::optional<double> number_of(napi_env env, napi_value value) {
  double number = 0;
  if (node::type_of(env, value) != napi_number ||
      node::napi().napi_get_value_double(env, value, &number) != napi_ok) {
    return std::nullopt;
  }
  return number;
}

std::optional<double> number_at(napi_env env, napi_value object, const char* name) {
  return number_of(env, property(env, object, name));
}

std::string text_at(napi_env env, napi_value object, const char* name) {
  napi_value value = property(env, object, name);
  size_t length = 0;
  if (node::type_of(env, value) != napi_string ||
      node::napi().napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok) {
    return {};
  }
  std::string text(length + 1, '\0');
  if (node::napi().napi_get_value_string_utf8(env, value, text.data(), text.size(), &length) !=
      napi_ok) {
    return {};
  }
  text.resize(length);
  return text;
}

std::vector<napi_value> elements_of(napi_env env, napi_value array) {
  bool is_array = false;
  uint32_t length = 0;
  std::vector<napi_value> elements;
  if (array == nullptr || node::napi().napi_is_array(env, array, &is_array) != napi_ok ||
      !is_array || node::napi().napi_get_array_length(env, array, &length) != napi_ok) {
    return elements;
  }
  for (uint32_t i = 0; i < length; ++i) {
    napi_value element = nullptr;
    if (node::napi().napi_get_element(env, array, i, &element) == napi_ok) {
      elements.push_back(element);
    }
  }
  return elements;
}

std::vector<napi_value> elements_at(napi_env env, napi_value object, const char* name) {
  return elements_of(env, property(env, object, name));
}

// Milliseconds since 1970 of a Date.
std::optional<double> date_of(napi_env env, napi_value value) {
  bool is_date = false;
  double ms = 0;
  if (value == nullptr || node::napi().napi_is_date(env, value, &is_date) != napi_ok || !is_date ||
      node::napi().napi_get_date_value(env, value, &ms) != napi_ok || !std::isfinite(ms)) {
    return std::nullopt;
  }
  return ms;
}

std::optional<double> date_at(napi_env env, napi_value object, const char* name) {
  return date_of(env, property(env, object, name));
}

uint64_t whole_seconds(double ms) {
  return ms > 0 ? static_cast<uint64_t>(std::floor(ms / 1000.0)) : 0;
}

// The bytes a rate of the sample stands for: the rate is the counters' difference over the
// interval, so the product gives the difference back (to the nearest byte).
uint64_t moved_bytes(std::optional<double> per_second, double interval) {
  if (!per_second) {
    return 0;
  }
  const double bytes = std::round(*per_second * interval);
  if (!(bytes >= 1.0)) {
    return 0;
  }
  constexpr double kBeyond = 18446744073709551616.0;  // 2^64
  return bytes >= kBeyond ? UINT64_MAX : static_cast<uint64_t>(bytes);
}

struct Call {
  napi_value argv[3] = {nullptr, nullptr, nullptr};
  size_t argc = 3;
};

std::optional<Call> read_call(napi_env env, napi_callback_info info) {
  Call call;
  if (node::napi().napi_get_cb_info(env, info, &call.argc, call.argv, nullptr, nullptr) !=
      napi_ok) {
    return std::nullopt;
  }
  return call;
}

template <typename Body>
napi_value with_call(napi_env env, napi_callback_info info, Body body) {
  return node::guarded(env, [&]() -> napi_value {
    const std::optional<Call> call = read_call(env, info);
    if (!call) {
      return nullptr;
    }
    return node::finish(env, body(*call));
  });
}

napi_value number_value(napi_env env, double number) {
  napi_value value = nullptr;
  node::napi().napi_create_double(env, number, &value);
  return value;
}

// --- The records ---

// watch.cpuUsage(sample): getCpuInfo's load from the machine's usage over the interval, as the
// function reports its PDH load (whole percent, within 0 to 100, single precision widened);
// undefined when the sample has none.
napi_value cpu_usage(napi_env env, napi_callback_info info) {
  return with_call(env, info, [&](const Call& call) -> node::Result<napi_value> {
    const std::optional<double> usage = number_at(env, property(env, call.argv[0], "cpu"), "usage");
    if (!usage) {
      napi_value undefined = nullptr;
      node::napi().napi_get_undefined(env, &undefined);
      return undefined;
    }
    return number_value(env, static_cast<double>(reported_usage(static_cast<float>(*usage))));
  });
}

// watch.processInfo(sample, pid, now): getProcessInfo's record of `pid` at the Date `now`, the
// sample's process entry taken as the function's table entry (its CPU figure the monitor's share
// over the interval). One departure: a process new since the previous reading has no CPU figure
// yet, and its record has no cpuUsage rather than the function's 0 of a first refresh, so that
// the report can say so.
napi_value process_info(napi_env env, napi_callback_info info) {
  return with_call(env, info, [&](const Call& call) -> node::Result<napi_value> {
    napi_value sample = call.argv[0];
    const std::optional<double> wanted = number_of(env, call.argv[1]);
    const auto pid = static_cast<uint32_t>(wanted.value_or(0));
    std::optional<ProcessEntry> found;
    bool measured = false;
    for (napi_value p : elements_at(env, sample, "processes")) {
      if (number_at(env, p, "pid") != std::optional<double>(pid)) {
        continue;
      }
      ProcessEntry entry;
      entry.pid = pid;
      entry.name = text_at(env, p, "name");
      entry.start_time = whole_seconds(date_at(env, p, "startTime").value_or(0));
      entry.working_set =
          static_cast<uint64_t>(std::max(0.0, number_at(env, p, "workingSet").value_or(0)));
      const std::optional<double> share = number_at(env, p, "cpuUsage");
      measured = share.has_value();
      entry.cpu_usage = static_cast<float>(share.value_or(0));
      found = entry;
      break;
    }
    const double total = number_at(env, property(env, sample, "memory"), "total").value_or(0);
    const uint64_t now = whole_seconds(date_of(env, call.argv[2]).value_or(0));
    ProcessInfo record = process_info_from(pid, found ? &*found : nullptr,
                                           static_cast<uint64_t>(std::max(0.0, total)), now);
    if (found && !measured) {
      record.cpuUsage.reset();
    }
    return node::convert_form(env, node::to_js_form(std::move(record)));
  });
}

// watch.currentNetwork(sample, networks): getCurrentNetwork's record over the interval, chosen
// among `networks` (getNetworkInfo's records, which carry the addresses and MAC address, in the
// table's order) by the function's rule, with the bytes each moved from the sample's rates.
napi_value current_network(napi_env env, napi_callback_info info) {
  return with_call(env, info, [&](const Call& call) -> node::Result<napi_value> {
    napi_value sample = call.argv[0];
    const double interval = number_at(env, sample, "interval").value_or(0);
    const std::vector<napi_value> counted = elements_at(env, sample, "interfaces");
    std::vector<node::JsNetworkInfo> records;
    std::vector<InterfaceMovement> movements;
    for (napi_value n : elements_of(env, call.argv[1])) {
      node::JsNetworkInfo record;
      record.name = text_at(env, n, "name");
      record.macAddr = text_at(env, n, "macAddr");
      bool has_ipv4 = false;
      for (napi_value ip : elements_at(env, n, "ipInfo")) {
        node::JsIpInfo address{text_at(env, ip, "ipAddress"),
                               static_cast<uint8_t>(number_at(env, ip, "netmask").value_or(0))};
        has_ipv4 = has_ipv4 || family_of_address_text(address.ipAddress) == IpFamily::V4;
        record.ipInfo.push_back(std::move(address));
      }
      InterfaceMovement movement;
      movement.candidate = is_current_network_candidate(record.name, has_ipv4);
      for (napi_value i : counted) {
        if (text_at(env, i, "name") == record.name) {
          movement.received = moved_bytes(number_at(env, i, "receivedBytesPerSecond"), interval);
          movement.sent = moved_bytes(number_at(env, i, "sentBytesPerSecond"), interval);
          break;
        }
      }
      records.push_back(std::move(record));
      movements.push_back(movement);
    }
    const std::optional<CurrentNetworkChoice> choice = current_network_choice(movements);
    if (!choice) {
      return node::convert_form(env, node::to_js_form(unknown_network()));
    }
    node::JsNetworkInfo chosen = records[choice->index];
    const InterfaceMovement& moved = movements[choice->index];
    chosen.upload = choice->moved ? interval_figure(moved.received) : 0.0;
    chosen.download = choice->moved ? interval_figure(moved.sent) : 0.0;
    return node::convert_form(env, chosen);
  });
}

// watch.transfer(sample): getDiskInfo's readSpeed and writeSpeed over the interval, the KiB all
// processes read and wrote, summed as the function sums them.
struct JsTransfer {
  double readSpeed = 0;
  double writeSpeed = 0;
  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsTransfer, readSpeed),
                           NORVANE_FIELD(JsTransfer, writeSpeed));
  }
};

napi_value transfer(napi_env env, napi_callback_info info) {
  return with_call(env, info, [&](const Call& call) -> node::Result<napi_value> {
    napi_value sample = call.argv[0];
    const double interval = number_at(env, sample, "interval").value_or(0);
    std::vector<uint64_t> read;
    std::vector<uint64_t> written;
    for (napi_value p : elements_at(env, sample, "processes")) {
      read.push_back(moved_bytes(number_at(env, p, "readBytesPerSecond"), interval));
      written.push_back(moved_bytes(number_at(env, p, "writeBytesPerSecond"), interval));
    }
    JsTransfer figures;
    figures.readSpeed = static_cast<double>(transfer_kib(read));
    figures.writeSpeed = static_cast<double>(transfer_kib(written));
    return node::convert_record(env, figures);
  });
}

}  // namespace

void register_watch(napi_env env, napi_value exports) {
  const struct {
    const char* name;
    napi_callback callback;
  } functions[] = {{"cpuUsage", cpu_usage},
                   {"processInfo", process_info},
                   {"currentNetwork", current_network},
                   {"transfer", transfer}};
  napi_value watch = nullptr;
  napi_status status = node::napi().napi_create_object(env, &watch);
  for (const auto& f : functions) {
    napi_value function = nullptr;
    if (status == napi_ok) {
      status = node::napi().napi_create_function(
          env, f.name, std::char_traits<char>::length(f.name), f.callback, nullptr, &function);
    }
    if (status == napi_ok) {
      status = node::napi().napi_set_named_property(env, watch, f.name, function);
    }
  }
  if (status == napi_ok) {
    status = node::napi().napi_set_named_property(env, exports, "watch", watch);
  }
  if (status != napi_ok) {
    node::raise(env, node::node_api_error(status, "Failed to set export `watch`"));
  }
}

}  // namespace norvane::ext
