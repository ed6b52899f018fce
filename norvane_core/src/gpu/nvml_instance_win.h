#pragma once
// The loaded and initialised NVML, shared by the NVIDIA provider and the reading objects it
// makes. Windows only.
#include <windows.h>

#include <cstdint>
#include <utility>

#include "common/win_resources.h"
#include "gpu/nvml_api.h"
#include "gpu/outcome.h"

namespace norvane::gpu {

class NvmlRef;

// One load of nvml.dll with NVML initialised. Made only by open(); the last NvmlRef to go shuts
// NVML down and then unloads the library, in that order, because nvmlShutdown is code inside it.
class NvmlInstance {
 public:
  // Loads nvml.dll from the system folder, or else from NVIDIA's NVSMI folder under Program
  // Files, never by the ordinary search order: that includes the working directory and PATH,
  // where anyone might drop a library of the same name. Then resolves the entry points and
  // calls nvmlInit_v2; if that is missing or fails, the library is unloaded again.
  static Outcome<NvmlRef> open();

  const NvmlEntryPoints& api() const { return api_; }

  NvmlInstance(const NvmlInstance&) = delete;
  NvmlInstance& operator=(const NvmlInstance&) = delete;

 private:
  friend class NvmlRef;
  NvmlInstance(win::Library library, const NvmlEntryPoints& api)
      : library_(std::move(library)), api_(api) {}
  ~NvmlInstance();

  win::Library library_;
  NvmlEntryPoints api_;
  // Not atomic: every holder lives and dies on the thread that opened the instance.
  uint32_t references_ = 0;
};

// A counted reference to an NvmlInstance.
class NvmlRef {
 public:
  explicit NvmlRef(NvmlInstance* instance) : instance_(instance) { ++instance_->references_; }
  NvmlRef(const NvmlRef& other) : instance_(other.instance_) { ++instance_->references_; }
  NvmlRef& operator=(const NvmlRef&) = delete;
  ~NvmlRef() {
    if (--instance_->references_ == 0) {
      delete instance_;
    }
  }

  const NvmlEntryPoints& api() const { return instance_->api(); }

 private:
  NvmlInstance* instance_;
};

}  // namespace norvane::gpu
