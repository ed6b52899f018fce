// The monitor's exports: the Sampler class (one per monitor, holding the previous reading), the
// process snapshot functions and one process's detail.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "convert.h"
#include "error.h"
#include "monitor/monitor_errors.h"
#include "monitor/native_monitor.h"
#include "monitor/process_detail_form.h"
#include "monitor/process_detail_sample.h"
#include "monitor/reading_collector.h"
#include "monitor/sample_compute.h"
#include "monitor/sample_form.h"
#include "monitor/sample_parts.h"
#include "napi_host.h"
#include "parts.h"

namespace norvane::ext {
namespace {

using Share = std::shared_ptr<NativeMonitor>;

// The longest wait a watch loop may ask for: what a JavaScript timer accepts, 2^31 - 1 ms.
constexpr double kLongestIntervalMs = 2147483647.0;

struct Call {
  napi_value self = nullptr;
  napi_value argv[2] = {nullptr, nullptr};
  size_t argc = 2;
};

std::optional<Call> read_call(napi_env env, napi_callback_info info) {
  Call call;
  if (node::napi().napi_get_cb_info(env, info, &call.argc, call.argv, &call.self, nullptr) !=
      napi_ok) {
    return std::nullopt;
  }
  return call;
}

// The monitor behind `this`, or null with an error thrown (closed, or not a Sampler).
NativeMonitor* monitor_of(napi_env env, napi_value self) {
  void* data = nullptr;
  if (self == nullptr || node::napi().napi_unwrap(env, self, &data) != napi_ok || data == nullptr) {
    throw_error(env, ErrorKind::TypeError, kInvalidArg, "Not a norvane Sampler");
    return nullptr;
  }
  NativeMonitor* monitor = static_cast<Share*>(data)->get();
  if (monitor->closed()) {
    napi_value error = closed_error(env);
    if (error != nullptr) {
      node::napi().napi_throw(env, error);
    }
    return nullptr;
  }
  return monitor;
}

// The parts a Sampler is made for: its first argument, an array of the sample's keys, or all of
// them when it is undefined; nothing, with an error thrown, for anything else (monitor.js checks
// a program's options first, with the package's codes; this guards the binding itself).
std::optional<monitor::SampleParts> read_parts(napi_env env, napi_value value) {
  if (node::type_of(env, value) == napi_undefined) {
    return monitor::SampleParts::all();
  }
  bool is_array = false;
  uint32_t length = 0;
  if (node::napi().napi_is_array(env, value, &is_array) != napi_ok || !is_array ||
      node::napi().napi_get_array_length(env, value, &length) != napi_ok) {
    throw_error(env, ErrorKind::TypeError, kInvalidArg, "The parts must be an array of part names");
    return std::nullopt;
  }
  monitor::SampleParts parts;
  for (uint32_t i = 0; i < length; ++i) {
    napi_value element = nullptr;
    char name[32] = {};
    size_t size = 0;
    if (node::napi().napi_get_element(env, value, i, &element) != napi_ok ||
        node::type_of(env, element) != napi_string ||
        node::napi().napi_get_value_string_utf8(env, element, name, sizeof(name), &size) !=
            napi_ok) {
      throw_error(env, ErrorKind::TypeError, kInvalidArg, "Each part must be a part name");
      return std::nullopt;
    }
    const std::optional<monitor::SamplePart> part =
        size + 1 < sizeof(name) ? monitor::sample_part_named(std::string_view(name, size))
                                : std::nullopt;
    if (!part) {
      throw_error(env, ErrorKind::RangeError, kInvalidArg,
                  std::string("Unknown part \"") + name + "\"");
      return std::nullopt;
    }
    parts = parts.with(*part);
  }
  if (parts.empty()) {
    throw_error(env, ErrorKind::RangeError, kInvalidArg, "The parts name none");
    return std::nullopt;
  }
  return parts;
}

void wrapper_finalized(napi_env env, void* data, void* /*hint*/) {
  auto* share = static_cast<Share*>(data);
  (*share)->wrapper_gone(env);
  delete share;
}

napi_value construct(napi_env env, napi_callback_info info) {
  return node::guarded(env, [&]() -> napi_value {
    const std::optional<Call> call = read_call(env, info);
    if (!call) {
      return nullptr;
    }
    const std::optional<monitor::SampleParts> parts = read_parts(env, call->argv[0]);
    if (!parts) {
      return nullptr;
    }
    node::Result<Share> made = NativeMonitor::create(env, *parts);
    if (!made.ok()) {
      node::raise(env, made.error());
      return nullptr;
    }
    auto* share = new Share(made.value());
    const napi_status status =
        node::napi().napi_wrap(env, call->self, share, wrapper_finalized, nullptr, nullptr);
    if (status != napi_ok) {
      (*share)->close(env);
      delete share;
      node::raise(env, node::node_api_error(status, "Failed to bind the Sampler to its object"));
      return nullptr;
    }
    return call->self;
  });
}

napi_value sample_sync(napi_env env, napi_callback_info info) {
  return node::guarded(env, [&]() -> napi_value {
    const std::optional<Call> call = read_call(env, info);
    NativeMonitor* monitor = call ? monitor_of(env, call->self) : nullptr;
    if (monitor == nullptr) {
      return nullptr;
    }
    return node::finish(env, sample_value(env, monitor->sample_now()));
  });
}

napi_value sample(napi_env env, napi_callback_info info) {
  return node::guarded(env, [&]() -> napi_value {
    const std::optional<Call> call = read_call(env, info);
    NativeMonitor* monitor = call ? monitor_of(env, call->self) : nullptr;
    if (monitor == nullptr) {
      return nullptr;
    }
    return node::finish(env, monitor->sample_async(env, call->self));
  });
}

napi_value watch_start(napi_env env, napi_callback_info info) {
  return node::guarded(env, [&]() -> napi_value {
    const std::optional<Call> call = read_call(env, info);
    NativeMonitor* monitor = call ? monitor_of(env, call->self) : nullptr;
    if (monitor == nullptr) {
      return nullptr;
    }
    if (node::type_of(env, call->argv[0]) != napi_number) {
      return throw_error(env, ErrorKind::TypeError, kInvalidArg,
                         "The watch interval must be a number of milliseconds");
    }
    double interval = 0;
    node::napi().napi_get_value_double(env, call->argv[0], &interval);
    if (!(interval >= 1 && interval <= kLongestIntervalMs)) {
      return throw_error(env, ErrorKind::RangeError, kInvalidArg,
                         "The watch interval must be from 1 to 2147483647 milliseconds");
    }
    if (node::type_of(env, call->argv[1]) != napi_function) {
      return throw_error(env, ErrorKind::TypeError, kInvalidArg,
                         "The watch callback must be a function");
    }
    if (auto failure =
            monitor->start_watch(env, call->self, static_cast<int64_t>(interval), call->argv[1])) {
      node::raise(env, *failure);
      return nullptr;
    }
    napi_value undefined = nullptr;
    node::napi().napi_get_undefined(env, &undefined);
    return undefined;
  });
}

// watchStop, watchKeepAlive and close leave a closed monitor alone rather than throwing: the
// JavaScript layer calls them on its way out whatever happened before.
NativeMonitor* open_monitor_or_null(napi_env env, napi_value self) {
  void* data = nullptr;
  if (self == nullptr || node::napi().napi_unwrap(env, self, &data) != napi_ok || data == nullptr) {
    return nullptr;
  }
  NativeMonitor* monitor = static_cast<Share*>(data)->get();
  return monitor->closed() ? nullptr : monitor;
}

napi_value undefined_value(napi_env env) {
  napi_value undefined = nullptr;
  node::napi().napi_get_undefined(env, &undefined);
  return undefined;
}

napi_value watch_stop(napi_env env, napi_callback_info info) {
  return node::guarded(env, [&]() -> napi_value {
    const std::optional<Call> call = read_call(env, info);
    if (NativeMonitor* monitor = call ? open_monitor_or_null(env, call->self) : nullptr) {
      monitor->stop_watch(env);
    }
    return undefined_value(env);
  });
}

napi_value watch_keep_alive(napi_env env, napi_callback_info info) {
  return node::guarded(env, [&]() -> napi_value {
    const std::optional<Call> call = read_call(env, info);
    if (NativeMonitor* monitor = call ? open_monitor_or_null(env, call->self) : nullptr) {
      bool alive = false;
      if (node::type_of(env, call->argv[0]) == napi_boolean) {
        node::napi().napi_get_value_bool(env, call->argv[0], &alive);
      }
      monitor->keep_alive(env, alive);
    }
    return undefined_value(env);
  });
}

napi_value close(napi_env env, napi_callback_info info) {
  return node::guarded(env, [&]() -> napi_value {
    const std::optional<Call> call = read_call(env, info);
    if (NativeMonitor* monitor = call ? open_monitor_or_null(env, call->self) : nullptr) {
      monitor->close(env);
    }
    return undefined_value(env);
  });
}

napi_value get_processes(napi_env env, napi_callback_info /*info*/) {
  return node::guarded(env, [&]() -> napi_value {
    const ProcessList list = monitor::take_process_list();
    std::vector<JsProcess> forms;
    forms.reserve(list.processes.size());
    for (const monitor::ProcessSample& p : monitor::process_entries(list)) {
      forms.push_back(to_js_form(p));
    }
    return node::finish(env, node::convert_list(env, forms));
  });
}

// The process identifier argument of getProcess and getProcessDetail, or empty with the error
// thrown.
std::optional<uint32_t> pid_argument(napi_env env, napi_callback_info info) {
  const std::optional<Call> call = read_call(env, info);
  if (!call) {
    return std::nullopt;
  }
  if (node::type_of(env, call->argv[0]) != napi_number) {
    throw_error(env, ErrorKind::TypeError, kInvalidArg, "The process identifier must be a number");
    return std::nullopt;
  }
  double pid = 0;
  node::napi().napi_get_value_double(env, call->argv[0], &pid);
  if (!(pid >= 0 && pid <= 4294967295.0) || std::floor(pid) != pid) {
    throw_error(env, ErrorKind::RangeError, kInvalidArg,
                "The process identifier must be a whole number from 0 to 4294967295");
    return std::nullopt;
  }
  return static_cast<uint32_t>(pid);
}

napi_value get_process(napi_env env, napi_callback_info info) {
  return node::guarded(env, [&]() -> napi_value {
    const std::optional<uint32_t> pid = pid_argument(env, info);
    if (!pid) {
      return nullptr;
    }
    const std::optional<monitor::ProcessSample> found =
        monitor::process_entry_of(monitor::take_process_list(), *pid);
    std::optional<JsProcess> form;
    if (found) {
      form = to_js_form(*found);
    }
    return node::finish(env, node::convert_optional_record(env, form));
  });
}

napi_value get_process_detail(napi_env env, napi_callback_info info) {
  return node::guarded(env, [&]() -> napi_value {
    const std::optional<uint32_t> pid = pid_argument(env, info);
    if (!pid) {
      return nullptr;
    }
    const std::optional<monitor::ProcessDetailSample> found = monitor::collect_process_detail(*pid);
    std::optional<JsProcessDetail> form;
    if (found) {
      form = to_js_form(*found);
    }
    return node::finish(env, node::convert_optional_record(env, form));
  });
}

// The part names in the list's order, for monitor.js's own list to be checked against.
napi_value part_names(napi_env env) {
  napi_value array = nullptr;
  if (node::napi().napi_create_array_with_length(env, monitor::kSamplePartCount, &array) !=
      napi_ok) {
    return nullptr;
  }
  uint32_t index = 0;
  for (const monitor::SamplePart part : monitor::kSampleParts) {
    const std::string_view name = monitor::sample_part_name(part);
    napi_value text = nullptr;
    if (node::napi().napi_create_string_utf8(env, name.data(), name.size(), &text) != napi_ok ||
        node::napi().napi_set_element(env, array, index++, text) != napi_ok) {
      return nullptr;
    }
  }
  return array;
}

napi_value function_value(napi_env env, const char* name, napi_callback callback) {
  napi_value fn = nullptr;
  if (node::napi().napi_create_function(env, name, kNullTerminated, callback, nullptr, &fn) !=
      napi_ok) {
    return nullptr;
  }
  return fn;
}

}  // namespace

void register_monitor(napi_env env, napi_value exports) {
  const napi_property_descriptor methods[] = {
      {"sampleSync", nullptr, sample_sync, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"sample", nullptr, sample, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"watchStart", nullptr, watch_start, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"watchStop", nullptr, watch_stop, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"watchKeepAlive", nullptr, watch_keep_alive, nullptr, nullptr, nullptr, napi_default,
       nullptr},
      {"close", nullptr, close, nullptr, nullptr, nullptr, napi_default, nullptr},
  };
  napi_value sampler = nullptr;
  if (node::napi().napi_define_class(env, "Sampler", kNullTerminated, construct, nullptr,
                                     sizeof(methods) / sizeof(methods[0]), methods,
                                     &sampler) != napi_ok) {
    node::raise(env, node::NodeApiError{node::NodeApiStatus::GenericFailure,
                                        "Failed to define the Sampler class"});
    return;
  }
  const struct {
    const char* name;
    napi_value value;
  } exported[] = {{"Sampler", sampler},
                  {"getProcesses", function_value(env, "getProcesses", get_processes)},
                  {"getProcess", function_value(env, "getProcess", get_process)},
                  {"getProcessDetail", function_value(env, "getProcessDetail", get_process_detail)},
                  {"sampleParts", part_names(env)}};
  for (const auto& e : exported) {
    if (e.value == nullptr ||
        node::napi().napi_set_named_property(env, exports, e.name, e.value) != napi_ok) {
      node::raise(env, node::NodeApiError{node::NodeApiStatus::GenericFailure,
                                          std::string("Failed to export ") + e.name});
      return;
    }
  }
}

}  // namespace norvane::ext
