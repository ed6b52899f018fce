#include "common/debug_win.h"
#include "gpu/gpu_compute.h"
#include "gpu/gpu_info.h"
#include "gpu/nvidia_gpu_win.h"
#include "gpu/windows_gpu.h"
#include "gpu/wmi_client_win.h"

namespace norvane {
namespace gpu {

// NVML first; WMI only when NVML cannot be opened, so that COM is left alone on NVIDIA machines.
Outcome<std::unique_ptr<GpuDevice>> detect_gpu() {
  Outcome<std::unique_ptr<GpuDevice>> nvidia = open_nvidia_gpu();
  if (nvidia.ok()) {
    return nvidia;
  }
  // Why NVML failed does not change the answer (most machines simply have no NVIDIA driver); it
  // is only said on the debug channel.
  win::debug_fallback("GPU through NVML", nvidia.error().message);
  const Outcome<Done> com = initialize_com();
  if (!com.ok()) {
    return com.error();
  }
  // One thread at a time from here: the lock makes the connection and releases it, with the last
  // COM object of the query, before it lets the next thread in.
  WmiSequenceLock one_query_at_a_time;
  const Outcome<const WmiConnection*> connection =
      one_query_at_a_time.connect_namespace("ROOT\\CIMV2");
  if (!connection.ok()) {
    return connection.error();
  }
  Outcome<std::vector<VideoControllerRow>> rows =
      query_video_controllers(*connection.value(), "SELECT * FROM Win32_VideoController");
  if (!rows.ok()) {
    return rows.error();
  }
  Outcome<WindowsGpuFields> fields = windows_gpu_fields(rows.value());
  rows = std::vector<VideoControllerRow>{};  // the rows go first, the connection on return
  if (!fields.ok()) {
    return fields.error();
  }
  return std::unique_ptr<GpuDevice>(std::make_unique<WindowsGpu>(std::move(fields.value())));
}

}  // namespace gpu

std::optional<GpuInfo> collect_gpu_info() {
  gpu::Outcome<std::unique_ptr<gpu::GpuDevice>> detected = gpu::detect_gpu();
  if (!detected.ok()) {
    win::debug_fallback("GPU through WMI", detected.error().message);
  }
  return gpu::gpu_info_from_detection(std::move(detected));
}

}  // namespace norvane
