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

// A count as a double: exact up to 2^53.
std::optional<double> count(const std::optional<uint64_t>& value) {
  return bytes(value);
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
  js.pageFaults = count(p.page_faults);
  js.readOperations = count(p.read_operations);
  js.writeOperations = count(p.write_operations);
  js.otherOperations = count(p.other_operations);
  js.otherBytes = bytes(p.other_bytes);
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
  for (const monitor::InterfaceSample& i : s.interfaces) {
    const InterfaceCounters& c = i.counters;
    JsInterface f;
    f.name = c.name;
    f.index = c.index;
    f.up = c.up;
    f.kind = interface_kind_name(c.kind);
    f.linkSpeed = bytes(c.linkSpeed);
    f.receivedBytes = static_cast<double>(c.receivedBytes);
    f.sentBytes = static_cast<double>(c.sentBytes);
    f.receivedPackets = static_cast<double>(c.receivedPackets);
    f.sentPackets = static_cast<double>(c.sentPackets);
    f.receiveErrors = static_cast<double>(c.receiveErrors);
    f.sendErrors = static_cast<double>(c.sendErrors);
    f.receiveDrops = static_cast<double>(c.receiveDrops);
    f.sendDrops = static_cast<double>(c.sendDrops);
    f.receivedBytesPerSecond = i.rates.receivedBytesPerSecond;
    f.sentBytesPerSecond = i.rates.sentBytesPerSecond;
    f.receivedPacketsPerSecond = i.rates.receivedPacketsPerSecond;
    f.sentPacketsPerSecond = i.rates.sentPacketsPerSecond;
    js.interfaces.push_back(std::move(f));
  }
  js.network = JsNetwork{s.network.interfaces, static_cast<double>(s.network.received_bytes),
                         static_cast<double>(s.network.sent_bytes),
                         s.network.received_bytes_per_second, s.network.sent_bytes_per_second};
  for (const monitor::DiskSample& d : s.disks) {
    JsDisk f;
    f.name = d.counters.name;
    f.readBytes = static_cast<double>(d.counters.readBytes);
    f.writtenBytes = static_cast<double>(d.counters.writtenBytes);
    f.reads = d.counters.reads;
    f.writes = d.counters.writes;
    f.busySeconds = d.busy_seconds;
    f.readBytesPerSecond = d.rates.readBytesPerSecond;
    f.writeBytesPerSecond = d.rates.writeBytesPerSecond;
    f.readsPerSecond = d.rates.readsPerSecond;
    f.writesPerSecond = d.rates.writesPerSecond;
    f.busyPercent = d.rates.busyPercent;
    js.disks.push_back(std::move(f));
  }
  for (const gpu::GpuAdapterReading& g : s.gpus) {
    js.gpus.push_back(
        JsGpu{g.name, bytes(g.memoryTotal), bytes(g.memoryUsed), g.usage, g.temperature});
  }
  if (s.gpu_processes) {
    js.gpuProcesses.emplace();
    for (const gpu::GpuProcessReading& p : *s.gpu_processes) {
      js.gpuProcesses->push_back(JsGpuProcess{p.pid, p.adapter, p.engineSeconds, p.usage,
                                              bytes(p.dedicatedBytes), bytes(p.sharedBytes)});
    }
  }
  if (s.temperatures) {
    js.temperatures.emplace();
    for (const monitor::TemperatureSample& t : *s.temperatures) {
      js.temperatures->push_back(JsTemperature{t.name, t.celsius, t.source});
    }
  }
  if (s.power) {
    JsPower power{
        s.power->status.onBattery, s.power->status.percent, s.power->status.remainingSeconds, {}};
    for (const sensors::Battery& b : s.power->batteries) {
      power.batteries.push_back(JsBattery{b.name, b.designCapacity, b.fullCapacity,
                                          b.remainingCapacity, b.rate, b.voltage});
    }
    js.power = std::move(power);
  }
  return js;
}

node::Result<napi_value> sample_value(napi_env env, const monitor::Sample& sample) {
  return node::convert_record(env, to_js_form(sample));
}

}  // namespace norvane::ext
