#include <windows.h>

#include "common/win_time.h"
#include "disks_network/disk_compute.h"
#include "disks_network/disk_counters.h"
#include "disks_network/interface_counters.h"
#include "gpu/gpu_adapter_reading.h"
#include "host_processor/memory_readers.h"
#include "monitor/monitor_readers.h"
#include "monitor/reading_collector.h"
#include "monitor/sample_compute.h"
#include "sensors/power_readers.h"

namespace norvane::monitor {

namespace {

// Threads beside the caller's for one reading's queries: each movable reading of a monitor of all
// parts on a thread of its own (the caller reads the GPUs, then takes what is left). Measured
// under Wine 10 with 15 processors, a full sample took 17.3 ms one query after another, 12.9 ms
// with one helper, 10.8 ms with three and 9.8 ms with five, interleaved in one run.
constexpr size_t kReadingHelpers = 5;

}  // namespace

ReadingCollector::ReadingCollector(SampleParts parts) : parts_(parts) {}
ReadingCollector::~ReadingCollector() = default;

Reading ReadingCollector::take() {
  Reading reading;
  reading.monotonic_ns = read_monotonic_ns();
  reading.filetime = read_precise_filetime();
  if (!crew_) {
    crew_ = std::make_unique<ReadingCrew>(kReadingHelpers);
  }
  read_parts(*this, parts_, reading, crew_.get());
  return reading;
}

// The GPU readings stay on the calling thread, where NVML, the PDH queries and DXGI have always
// been read from, and so does the thermal zones' query that the collector keeps; the others are
// plain queries that hold nothing between calls.
bool ReadingCollector::movable(SamplePart part) const {
  return part != SamplePart::gpus && part != SamplePart::gpuProcesses &&
         part != SamplePart::temperatures;
}

void ReadingCollector::read(SamplePart part, Reading& reading) {
  switch (part) {
    case SamplePart::cpu:
      if (auto processors = read_processor_times(ask_idle_states_)) {
        reading.processors_read = true;
        reading.processors = std::move(processors->processors);
        // A system that refuses the idle states' times once refuses them always: asked no more,
        // and said once.
        ask_idle_states_ = ask_idle_states_ && !processors->idle_states_refused;
      }
      return;
    case SamplePart::memory:
      reading.memory.physical = read_physical_memory();
      reading.memory.commit = read_commit_pages();
      return;
    case SamplePart::processes: reading.process_list = read_process_list(); return;
    case SamplePart::interfaces:
    case SamplePart::network:  // summed from the interfaces' reading, never read on its own
      reading.interfaces = read_interface_counters();
      return;
    case SamplePart::disks: reading.disks = read_disk_counters(); return;
    case SamplePart::volumes: read_volumes(reading); return;
    case SamplePart::gpus:
      if (!gpus_) {
        gpus_ = std::make_unique<gpu::GpuAdapterReader>();
      }
      reading.gpus = gpus_->read();
      return;
    case SamplePart::gpuProcesses:
      if (!gpu_processes_) {
        gpu_processes_ = std::make_unique<gpu::GpuProcessReader>();
      }
      reading.gpu_processes = gpu_processes_->read();
      return;
    case SamplePart::temperatures:
      // The thermal zones' temperatures (the GPUs' come with the adapters' reading).
      if (!thermal_zones_) {
        thermal_zones_ = std::make_unique<sensors::ThermalZoneReader>();
      }
      reading.thermal_zones = thermal_zones_->read();
      return;
    case SamplePart::power:
      reading.power_status = sensors::read_power_status();
      if (reading.power_status) {
        reading.batteries = sensors::read_battery_answers();
      }
      return;
  }
}

void ReadingCollector::read_volumes(Reading& reading) {
  if (volume_names_due(names_read_ns_, reading.monotonic_ns)) {
    volume_names_ = read_volume_names();
    names_read_ns_ = reading.monotonic_ns;
  }
  for (const VolumeName& name : volume_names_) {
    VolumeSpace volume;
    volume.mount = mount_text(name.mount);
    volume.label = name.label;
    volume.file_system = name.file_system;
    if (const auto space = read_volume_space(name.mount)) {
      volume.space_read = true;
      volume.total = space->total;
      volume.free = space->free;
      volume.available = space->available;
    }
    reading.volumes.push_back(std::move(volume));
  }
}

void ReadingCollector::release() {
  gpus_.reset();
  gpu_processes_.reset();
  thermal_zones_.reset();
  crew_.reset();
}

ProcessList take_process_list() {
  return read_process_list();
}

}  // namespace norvane::monitor
