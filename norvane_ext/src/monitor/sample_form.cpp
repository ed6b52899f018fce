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

namespace {

JsCpu cpu_form(const monitor::CpuSample& cpu) {
  JsCpu js;
  js.usage = cpu.usage;
  js.modes = modes_form(cpu.modes);
  js.seconds = modes_form(cpu.seconds);
  js.processors.reserve(cpu.processors.size());
  for (const monitor::ProcessorSample& p : cpu.processors) {
    js.processors.push_back(
        JsProcessor{p.cpu, p.group, p.number, p.usage, modes_form(p.modes), modes_form(p.seconds)});
  }
  return js;
}

JsMemory memory_form(const monitor::MemorySample& m) {
  JsMemory js;
  js.total = static_cast<double>(m.total);
  js.available = static_cast<double>(m.available);
  js.used = static_cast<double>(m.used);
  js.commitTotal = bytes(m.commit_total);
  js.commitLimit = bytes(m.commit_limit);
  js.swapTotal = bytes(m.swap_total);
  js.swapUsed = bytes(m.swap_used);
  js.swapFree = bytes(m.swap_free);
  return js;
}

std::vector<JsProcess> processes_form(const std::vector<monitor::ProcessSample>& processes) {
  std::vector<JsProcess> js;
  js.reserve(processes.size());
  for (const monitor::ProcessSample& p : processes) {
    js.push_back(to_js_form(p));
  }
  return js;
}

std::vector<JsVolume> volumes_form(const std::vector<monitor::VolumeSample>& volumes) {
  std::vector<JsVolume> js;
  for (const monitor::VolumeSample& v : volumes) {
    js.push_back(JsVolume{v.mount, text_unless_empty(v.label), text_unless_empty(v.file_system),
                          static_cast<double>(v.total), static_cast<double>(v.free),
                          static_cast<double>(v.available)});
  }
  return js;
}

std::vector<JsInterface> interfaces_form(const std::vector<monitor::InterfaceSample>& interfaces) {
  std::vector<JsInterface> js;
  for (const monitor::InterfaceSample& i : interfaces) {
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
    js.push_back(std::move(f));
  }
  return js;
}

JsNetwork network_form(const monitor::PhysicalTraffic& n) {
  return JsNetwork{n.interfaces, static_cast<double>(n.received_bytes),
                   static_cast<double>(n.sent_bytes), n.received_bytes_per_second,
                   n.sent_bytes_per_second};
}

std::vector<JsDisk> disks_form(const std::vector<monitor::DiskSample>& disks) {
  std::vector<JsDisk> js;
  for (const monitor::DiskSample& d : disks) {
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
    js.push_back(std::move(f));
  }
  return js;
}

std::vector<JsGpu> gpus_form(const std::vector<gpu::GpuAdapterReading>& gpus) {
  std::vector<JsGpu> js;
  for (const gpu::GpuAdapterReading& g : gpus) {
    js.push_back(JsGpu{g.name, bytes(g.memoryTotal), bytes(g.memoryUsed), g.usage, g.temperature});
  }
  return js;
}

std::vector<JsGpuProcess> gpu_processes_form(const std::vector<gpu::GpuProcessReading>& rows) {
  std::vector<JsGpuProcess> js;
  for (const gpu::GpuProcessReading& p : rows) {
    js.push_back(JsGpuProcess{p.pid, p.adapter, p.engineSeconds, p.usage, bytes(p.dedicatedBytes),
                              bytes(p.sharedBytes)});
  }
  return js;
}

std::vector<JsTemperature> temperatures_form(const std::vector<monitor::TemperatureSample>& rows) {
  std::vector<JsTemperature> js;
  for (const monitor::TemperatureSample& t : rows) {
    js.push_back(JsTemperature{t.name, t.celsius, t.source});
  }
  return js;
}

JsPower power_form(const monitor::PowerSample& p) {
  JsPower js{p.status.onBattery, p.status.percent, p.status.remainingSeconds, {}};
  for (const sensors::Battery& b : p.batteries) {
    js.batteries.push_back(JsBattery{b.name, b.designCapacity, b.fullCapacity, b.remainingCapacity,
                                     b.rate, b.voltage});
  }
  return js;
}

}  // namespace

JsSample to_js_form(const monitor::Sample& s) {
  using monitor::SamplePart;
  JsSample js;
  js.time = monitor::date_time_from_filetime(s.filetime);
  js.interval = s.interval;
  const auto given = [&](SamplePart part) { return s.parts.has(part); };
  if (given(SamplePart::cpu))
    js.cpu = cpu_form(s.cpu);
  if (given(SamplePart::memory))
    js.memory = memory_form(s.memory);
  if (given(SamplePart::processes))
    js.processes = processes_form(s.processes);
  if (given(SamplePart::interfaces))
    js.interfaces = interfaces_form(s.interfaces);
  if (given(SamplePart::network))
    js.network = network_form(s.network);
  if (given(SamplePart::disks))
    js.disks = disks_form(s.disks);
  if (given(SamplePart::volumes))
    js.volumes = volumes_form(s.volumes);
  if (given(SamplePart::gpus))
    js.gpus = gpus_form(s.gpus);
  // Absent also where the system gives none (no counters, no power status).
  if (given(SamplePart::gpuProcesses) && s.gpu_processes)
    js.gpuProcesses = gpu_processes_form(*s.gpu_processes);
  if (given(SamplePart::temperatures) && s.temperatures)
    js.temperatures = temperatures_form(*s.temperatures);
  if (given(SamplePart::power) && s.power)
    js.power = power_form(*s.power);
  return js;
}

node::Result<napi_value> sample_value(napi_env env, const monitor::Sample& sample) {
  return node::convert_record(env, to_js_form(sample));
}

}  // namespace norvane::ext
