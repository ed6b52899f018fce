#pragma once
// Takes the monitor's readings of the parts it was made for, and only those. It keeps the volume
// list between readings (listing the volumes is the slow part of reading them, and the list
// changes seldom), and whether the system gives the processors' idle-state times; everything else
// is read afresh each time. One collector belongs to one sampler; it is not shared between
// threads. Windows only.
#include <memory>
#include <optional>
#include <vector>

#include "gpu/gpu_adapter_reading.h"
#include "gpu/gpu_process_reader_win.h"
#include "monitor/monitor_readers.h"
#include "monitor/reading.h"
#include "sensors/thermal_zone_reader_win.h"
#include "monitor/reading_crew_win.h"
#include "monitor/reading_source.h"
#include "monitor/sample_parts.h"

namespace norvane::monitor {

class ReadingCollector : private ReadingSource {
 public:
  explicit ReadingCollector(SampleParts parts = SampleParts::all());
  ~ReadingCollector() override;
  ReadingCollector(const ReadingCollector&) = delete;
  ReadingCollector& operator=(const ReadingCollector&) = delete;

  // The collector's parts of the machine's state, read now; never fails (a part that cannot be
  // read is marked so in the reading).
  Reading take();

  // Lets go of what it keeps open between readings (NVML loaded, the counters' queries, the
  // reading threads), as a closed monitor must; a later take() would open them again.
  void release();

 private:
  void read(SamplePart part, Reading& reading) override;
  bool movable(SamplePart part) const override;
  void read_volumes(Reading& reading);

  SampleParts parts_;
  bool ask_idle_states_ = true;
  std::vector<VolumeName> volume_names_;
  std::optional<int64_t> names_read_ns_;
  // Made at the first reading and kept: it holds NVML loaded, or the GPU counters' query open,
  // between readings.
  std::unique_ptr<gpu::GpuAdapterReader> gpus_;
  // The same for the processes' GPU counters and the thermal zones' counter: each its own query,
  // so that either part can be read without the other.
  std::unique_ptr<gpu::GpuProcessReader> gpu_processes_;
  std::unique_ptr<sensors::ThermalZoneReader> thermal_zones_;
  // The threads the readings run on at once; made at the first reading, ended by release().
  std::unique_ptr<ReadingCrew> crew_;
};

// The process snapshot alone, for the process list and the lookup of one process.
ProcessList take_process_list();

}  // namespace norvane::monitor
