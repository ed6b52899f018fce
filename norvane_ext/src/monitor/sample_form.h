#pragma once
// The JavaScript form of the monitor's sample and process entries: byte counts as doubles (exact
// up to 2^53 bytes, 8 PiB), times as Dates, every figure the system did not give left out.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/date_time.h"
#include "convert.h"
#include "monitor/sample.h"

namespace norvane::ext {

struct JsModes {
  std::optional<double> user, kernel, interrupt, dpc, idle;
  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsModes, user), NORVANE_FIELD(JsModes, kernel),
                           NORVANE_FIELD(JsModes, interrupt), NORVANE_FIELD(JsModes, dpc),
                           NORVANE_FIELD(JsModes, idle));
  }
};

struct JsProcessor {
  uint32_t cpu = 0;
  uint32_t group = 0;
  uint32_t number = 0;
  std::optional<double> usage;
  JsModes modes;
  JsModes seconds;
  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsProcessor, cpu), NORVANE_FIELD(JsProcessor, group),
                           NORVANE_FIELD(JsProcessor, number), NORVANE_FIELD(JsProcessor, usage),
                           NORVANE_FIELD(JsProcessor, modes), NORVANE_FIELD(JsProcessor, seconds));
  }
};

struct JsCpu {
  std::optional<double> usage;
  JsModes modes;
  JsModes seconds;
  std::vector<JsProcessor> processors;
  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsCpu, usage), NORVANE_FIELD(JsCpu, modes),
                           NORVANE_FIELD(JsCpu, seconds), NORVANE_FIELD(JsCpu, processors));
  }
};

struct JsMemory {
  double total = 0;
  double available = 0;
  double used = 0;
  std::optional<double> commitTotal, commitLimit, swapTotal, swapUsed, swapFree;
  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsMemory, total), NORVANE_FIELD(JsMemory, available),
                           NORVANE_FIELD(JsMemory, used), NORVANE_FIELD(JsMemory, commitTotal),
                           NORVANE_FIELD(JsMemory, commitLimit), NORVANE_FIELD(JsMemory, swapTotal),
                           NORVANE_FIELD(JsMemory, swapUsed), NORVANE_FIELD(JsMemory, swapFree));
  }
};

// A process of a sample, and (without usage and rates, which stay absent) a process entry.
struct JsProcess {
  uint32_t pid = 0;
  uint32_t parentPid = 0;
  std::string name;
  std::optional<DateTime> startTime;
  std::optional<double> cpuUsage;
  double userSeconds = 0;
  double kernelSeconds = 0;
  double workingSet = 0;
  double privateBytes = 0;
  uint32_t handles = 0;
  uint32_t threads = 0;
  std::optional<double> readBytes, writeBytes, readBytesPerSecond, writeBytesPerSecond;
  std::optional<double> pageFaults, readOperations, writeOperations, otherOperations, otherBytes;
  static constexpr auto fields() {
    return std::make_tuple(
        NORVANE_FIELD(JsProcess, pid), NORVANE_FIELD(JsProcess, parentPid),
        NORVANE_FIELD(JsProcess, name), NORVANE_FIELD(JsProcess, startTime),
        NORVANE_FIELD(JsProcess, cpuUsage), NORVANE_FIELD(JsProcess, userSeconds),
        NORVANE_FIELD(JsProcess, kernelSeconds), NORVANE_FIELD(JsProcess, workingSet),
        NORVANE_FIELD(JsProcess, privateBytes), NORVANE_FIELD(JsProcess, handles),
        NORVANE_FIELD(JsProcess, threads), NORVANE_FIELD(JsProcess, readBytes),
        NORVANE_FIELD(JsProcess, writeBytes), NORVANE_FIELD(JsProcess, readBytesPerSecond),
        NORVANE_FIELD(JsProcess, writeBytesPerSecond), NORVANE_FIELD(JsProcess, pageFaults),
        NORVANE_FIELD(JsProcess, readOperations), NORVANE_FIELD(JsProcess, writeOperations),
        NORVANE_FIELD(JsProcess, otherOperations), NORVANE_FIELD(JsProcess, otherBytes));
  }
};

struct JsVolume {
  std::string mount;
  std::optional<std::string> label, fileSystem;
  double totalBytes = 0;
  double freeBytes = 0;
  double availableBytes = 0;
  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsVolume, mount), NORVANE_FIELD(JsVolume, label),
                           NORVANE_FIELD(JsVolume, fileSystem), NORVANE_FIELD(JsVolume, totalBytes),
                           NORVANE_FIELD(JsVolume, freeBytes),
                           NORVANE_FIELD(JsVolume, availableBytes));
  }
};

struct JsInterface {
  std::string name;
  uint32_t index = 0;
  bool up = false;
  std::string kind;                 // "physical", "virtual", "tunnel" or "loopback"
  std::optional<double> linkSpeed;  // bits per second
  double receivedBytes = 0, sentBytes = 0, receivedPackets = 0, sentPackets = 0;
  double receiveErrors = 0, sendErrors = 0, receiveDrops = 0, sendDrops = 0;
  std::optional<double> receivedBytesPerSecond, sentBytesPerSecond, receivedPacketsPerSecond,
      sentPacketsPerSecond;
  static constexpr auto fields() {
    return std::make_tuple(
        NORVANE_FIELD(JsInterface, name), NORVANE_FIELD(JsInterface, index),
        NORVANE_FIELD(JsInterface, up), NORVANE_FIELD(JsInterface, kind),
        NORVANE_FIELD(JsInterface, linkSpeed), NORVANE_FIELD(JsInterface, receivedBytes),
        NORVANE_FIELD(JsInterface, sentBytes), NORVANE_FIELD(JsInterface, receivedPackets),
        NORVANE_FIELD(JsInterface, sentPackets), NORVANE_FIELD(JsInterface, receiveErrors),
        NORVANE_FIELD(JsInterface, sendErrors), NORVANE_FIELD(JsInterface, receiveDrops),
        NORVANE_FIELD(JsInterface, sendDrops), NORVANE_FIELD(JsInterface, receivedBytesPerSecond),
        NORVANE_FIELD(JsInterface, sentBytesPerSecond),
        NORVANE_FIELD(JsInterface, receivedPacketsPerSecond),
        NORVANE_FIELD(JsInterface, sentPacketsPerSecond));
  }
};

// The sums over the physical interfaces.
struct JsNetwork {
  uint32_t interfaces = 0;
  double receivedBytes = 0, sentBytes = 0;
  std::optional<double> receivedBytesPerSecond, sentBytesPerSecond;
  static constexpr auto fields() {
    return std::make_tuple(
        NORVANE_FIELD(JsNetwork, interfaces), NORVANE_FIELD(JsNetwork, receivedBytes),
        NORVANE_FIELD(JsNetwork, sentBytes), NORVANE_FIELD(JsNetwork, receivedBytesPerSecond),
        NORVANE_FIELD(JsNetwork, sentBytesPerSecond));
  }
};

struct JsDisk {
  std::string name;
  double readBytes = 0, writtenBytes = 0;
  uint32_t reads = 0, writes = 0;  // 32-bit counters: they wrap at 2^32
  std::optional<double> busySeconds;
  std::optional<double> readBytesPerSecond, writeBytesPerSecond, readsPerSecond, writesPerSecond,
      busyPercent;
  static constexpr auto fields() {
    return std::make_tuple(
        NORVANE_FIELD(JsDisk, name), NORVANE_FIELD(JsDisk, readBytes),
        NORVANE_FIELD(JsDisk, writtenBytes), NORVANE_FIELD(JsDisk, reads),
        NORVANE_FIELD(JsDisk, writes), NORVANE_FIELD(JsDisk, busySeconds),
        NORVANE_FIELD(JsDisk, readBytesPerSecond), NORVANE_FIELD(JsDisk, writeBytesPerSecond),
        NORVANE_FIELD(JsDisk, readsPerSecond), NORVANE_FIELD(JsDisk, writesPerSecond),
        NORVANE_FIELD(JsDisk, busyPercent));
  }
};

struct JsGpu {
  std::string name;
  std::optional<double> memoryTotal, memoryUsed, usage, temperature;
  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsGpu, name), NORVANE_FIELD(JsGpu, memoryTotal),
                           NORVANE_FIELD(JsGpu, memoryUsed), NORVANE_FIELD(JsGpu, usage),
                           NORVANE_FIELD(JsGpu, temperature));
  }
};

struct JsGpuProcess {
  uint32_t pid = 0;
  std::string adapter;
  std::optional<double> engineSeconds, usage, dedicatedBytes, sharedBytes;
  static constexpr auto fields() {
    return std::make_tuple(
        NORVANE_FIELD(JsGpuProcess, pid), NORVANE_FIELD(JsGpuProcess, adapter),
        NORVANE_FIELD(JsGpuProcess, engineSeconds), NORVANE_FIELD(JsGpuProcess, usage),
        NORVANE_FIELD(JsGpuProcess, dedicatedBytes), NORVANE_FIELD(JsGpuProcess, sharedBytes));
  }
};

struct JsTemperature {
  std::string name;
  double celsius = 0;
  std::string source;
  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsTemperature, name),
                           NORVANE_FIELD(JsTemperature, celsius),
                           NORVANE_FIELD(JsTemperature, source));
  }
};

struct JsBattery {
  std::string name;
  std::optional<double> designCapacity, fullCapacity, remainingCapacity, rate, voltage;
  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsBattery, name), NORVANE_FIELD(JsBattery, designCapacity),
                           NORVANE_FIELD(JsBattery, fullCapacity),
                           NORVANE_FIELD(JsBattery, remainingCapacity),
                           NORVANE_FIELD(JsBattery, rate), NORVANE_FIELD(JsBattery, voltage));
  }
};

struct JsPower {
  std::optional<bool> onBattery;
  std::optional<double> percent, remainingSeconds;
  std::vector<JsBattery> batteries;
  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsPower, onBattery), NORVANE_FIELD(JsPower, percent),
                           NORVANE_FIELD(JsPower, remainingSeconds),
                           NORVANE_FIELD(JsPower, batteries));
  }
};

// Each part is present where the monitor was asked for it (monitor/sample_parts.h), and absent
// otherwise.
struct JsSample {
  DateTime time;
  double interval = 0;
  std::optional<JsCpu> cpu;
  std::optional<JsMemory> memory;
  std::optional<std::vector<JsProcess>> processes;
  std::optional<std::vector<JsInterface>> interfaces;
  std::optional<JsNetwork> network;
  std::optional<std::vector<JsDisk>> disks;
  std::optional<std::vector<JsVolume>> volumes;
  std::optional<std::vector<JsGpu>> gpus;
  std::optional<std::vector<JsGpuProcess>> gpuProcesses;
  std::optional<std::vector<JsTemperature>> temperatures;
  std::optional<JsPower> power;
  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsSample, time), NORVANE_FIELD(JsSample, interval),
                           NORVANE_FIELD(JsSample, cpu), NORVANE_FIELD(JsSample, memory),
                           NORVANE_FIELD(JsSample, processes), NORVANE_FIELD(JsSample, interfaces),
                           NORVANE_FIELD(JsSample, network), NORVANE_FIELD(JsSample, disks),
                           NORVANE_FIELD(JsSample, volumes), NORVANE_FIELD(JsSample, gpus),
                           NORVANE_FIELD(JsSample, gpuProcesses),
                           NORVANE_FIELD(JsSample, temperatures), NORVANE_FIELD(JsSample, power));
  }
};

JsProcess to_js_form(const monitor::ProcessSample& process);
JsSample to_js_form(const monitor::Sample& sample);

// The sample as a JavaScript object.
node::Result<napi_value> sample_value(napi_env env, const monitor::Sample& sample);

}  // namespace norvane::ext
