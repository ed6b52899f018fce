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
  // Why NVML failed does not matter here: most machines simply have no NVIDIA driver.
  const Outcome<Done> com = initialize_com();
  if (!com.ok()) {
    return com.error();
  }
  // Before the connection, so that it is released after the connection's last COM object.
  const WmiSequenceLock one_query_at_a_time;
  const Outcome<WmiConnection> connection = connect_namespace("ROOT\\CIMV2");
  if (!connection.ok()) {
    return connection.error();
  }
  Outcome<std::vector<VideoControllerRow>> rows =
      query_video_controllers(connection.value(), "SELECT * FROM Win32_VideoController");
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
  return gpu::gpu_info_from_detection(gpu::detect_gpu());
}

}  // namespace norvane
