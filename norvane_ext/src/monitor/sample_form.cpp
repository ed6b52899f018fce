#include "monitor/sample_form.h"

#include "monitor/sample_compute.h"

namespace norvane::ext {
namespace {

JsModes modes_form(const monitor::ModeShares& m) {
  return JsModes{m.user, m.kernel, m.interrupt, m.dpc, m.idle};
}

JsModes modes_form(const monitor::ModeSeconds& m) {
  return JsModes{m.user, m.kernel, m.interrupt, m.dpc, m.idle};
}

std::optional<double> bytes(const std::optional<uint64_t>& value) {
  if (!value) {
    return std::nullopt;
  }
  return static_cast<double>(*value);
}

std::optional<std::string> text_unless_empty(const std::string& text) {
  if (text.empty()) {
    return std::nullopt;
  }
  return text;
}

}  // namespace

JsProcess to_js_form(const monitor::ProcessSample& p) {
  JsProcess js;
  js.pid = p.pid;
  js.parentPid = p.parent_pid;
  js.name = p.name;
  if (p.start_time) {
    js.startTime = monitor::date_time_from_filetime(*p.start_time);
  }
  js.cpuUsage = p.cpu_usage;
  js.userSeconds = p.user_seconds;
  js.kernelSeconds = p.kernel_seconds;
  js.workingSet = static_cast<double>(p.working_set);
  js.privateBytes = static_cast<double>(p.private_bytes);
  js.handles = p.handles;
  js.threads = p.threads;
  js.readBytes = bytes(p.read_bytes);
  js.writeBytes = bytes(p.write_bytes);
  js.readBytesPerSecond = p.read_bytes_per_second;
  js.writeBytesPerSecond = p.write_bytes_per_second;
  return js;
}

JsSample to_js_form(const monitor::Sample& s) {
  JsSample js;
  js.time = monitor::date_time_from_filetime(s.filetime);
  js.interval = s.interval;
  js.cpu.usage = s.cpu.usage;
  js.cpu.modes = modes_form(s.cpu.modes);
  js.cpu.seconds = modes_form(s.cpu.seconds);
  js.cpu.processors.reserve(s.cpu.processors.size());
  for (const monitor::ProcessorSample& p : s.cpu.processors) {
    js.cpu.processors.push_back(
        JsProcessor{p.cpu, p.group, p.number, p.usage, modes_form(p.modes), modes_form(p.seconds)});
  }
  js.memory.total = static_cast<double>(s.memory.total);
  js.memory.available = static_cast<double>(s.memory.available);
  js.memory.used = static_cast<double>(s.memory.used);
  js.memory.commitTotal = bytes(s.memory.commit_total);
  js.memory.commitLimit = bytes(s.memory.commit_limit);
  js.memory.swapTotal = bytes(s.memory.swap_total);
  js.memory.swapUsed = bytes(s.memory.swap_used);
  js.memory.swapFree = bytes(s.memory.swap_free);
  js.processes.reserve(s.processes.size());
  for (const monitor::ProcessSample& p : s.processes) {
    js.processes.push_back(to_js_form(p));
  }
  for (const monitor::VolumeSample& v : s.volumes) {
    js.volumes.push_back(JsVolume{v.mount, text_unless_empty(v.label),
                                  text_unless_empty(v.file_system), static_cast<double>(v.total),
                                  static_cast<double>(v.free), static_cast<double>(v.available)});
  }
  return js;
}

node::Result<napi_value> sample_value(napi_env env, const monitor::Sample& sample) {
  const node::Result<napi_value> object = node::convert_record(env, to_js_form(sample));
  if (!object.ok()) {
    return object;
  }
  for (const char* name : {"interfaces", "disks", "gpus"}) {
    const node::Result<napi_value> empty = node::make_array(env, 0);
    if (!empty.ok()) {
      return empty;
    }
    if (auto failure = node::set_property(env, object.value(), name, empty.value())) {
      return *failure;
    }
  }
  return object;
}

}  // namespace norvane::ext
