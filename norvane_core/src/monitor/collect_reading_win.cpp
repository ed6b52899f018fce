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

ReadingCollector::ReadingCollector() = default;
ReadingCollector::~ReadingCollector() = default;

Reading ReadingCollector::take() {
  Reading reading;
  reading.monotonic_ns = read_monotonic_ns();
  reading.filetime = read_precise_filetime();
  if (auto processors = read_processor_times(ask_idle_states_)) {
    reading.processors_read = true;
    reading.processors = std::move(processors->processors);
    // A system that refuses the idle states' times once refuses them always: asked no more, and
    // said once.
    ask_idle_states_ = ask_idle_states_ && !processors->idle_states_refused;
  }
  reading.process_list = read_process_list();
  reading.memory.physical = read_physical_memory();
  reading.memory.commit = read_commit_pages();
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
  reading.interfaces = read_interface_counters();
  reading.disks = read_disk_counters();
  if (!gpus_) {
    gpus_ = std::make_unique<gpu::GpuAdapterReader>();
  }
  reading.gpus = gpus_->read();
  // The processes' GPU use.
  if (!gpu_processes_) {
    gpu_processes_ = std::make_unique<gpu::GpuProcessReader>();
  }
  reading.gpu_processes = gpu_processes_->read();
  // The thermal zones' temperatures (the GPUs' come with the adapters).
  if (!thermal_zones_) {
    thermal_zones_ = std::make_unique<sensors::ThermalZoneReader>();
  }
  reading.thermal_zones = thermal_zones_->read();
  // The power source and the batteries.
  reading.power_status = sensors::read_power_status();
  if (reading.power_status) {
    reading.batteries = sensors::read_battery_answers();
  }
  return reading;
}

void ReadingCollector::release() {
  gpus_.reset();
  gpu_processes_.reset();
  thermal_zones_.reset();
}

ProcessList take_process_list() {
  return read_process_list();
}

}  // namespace norvane::monitor
