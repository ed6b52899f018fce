#include "gpu/gpu_compute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace norvane::gpu {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(GpuMegabytes, TwoDecimalsInDoubleThenSinglePrecision) {
  struct Case {
    const char* what;
    uint64_t bytes;
    double expected;  // the exact double of the float result
  };
  const Case cases[] = {
      {"zero", 0, 0.0},
      {"1.5 GiB", kGiB + kGiB / 2, 1536.0},
      {"8 GiB", 8 * kGiB, 8192.0},
      // 117737.5 hundredths rounds half away from zero to 117738, then narrows to a float.
      {"1177.375 MB exactly", 1177 * kMiB + 3 * kMiB / 8, 1177.3800048828125},
      {"AdapterRAM 0xFFF00000", 4293918720u, 4095.0},
      {"one byte below two decimals", 5242, 0.0},  // 0.004999... MB
      {"half a hundredth", 5243, 0.009999999776482582},
      {"largest count", std::numeric_limits<uint64_t>::max(), 17592186044416.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<double>(megabytes_two_decimals(c.bytes)), c.expected) << c.what;
  }
}

TEST(GpuUsage, ReadingsAboveHundredShowAsHundred) {
  struct Case {
    uint32_t utilization;
    uint8_t expected;
  };
  const Case cases[] = {{0, 0},     {37, 37},   {100, 100},        {101, 100},
                        {256, 100}, {300, 100}, {4294967295u, 100}};
  for (const auto& c : cases) {
    EXPECT_EQ(usage_percent(c.utilization), c.expected) << c.utilization;
  }
}

TEST(GpuPdhValue, RoundsHalfAwayAndSaturates) {
  struct Case {
    const char* what;
    double value;
    uint64_t expected;
  };
  const Case cases[] = {
      {"41.5 rounds up", 41.5, 42},
      {"41.49 rounds down", 41.49, 41},
      {"0.5", 0.5, 1},
      {"-0.4 is zero", -0.4, 0},
      {"negative", -12.0, 0},
      {"NaN", std::nan(""), 0},
      {"negative infinity", -std::numeric_limits<double>::infinity(), 0},
      {"2^32 + 100", 4294967396.0, 4294967396u},
      {"largest double below 2^64", 0x1.fffffffffffffp63, 0xFFFFFFFFFFFFF800u},
      {"2^64", 0x1p64, std::numeric_limits<uint64_t>::max()},
      {"above 2^64", 1e30, std::numeric_limits<uint64_t>::max()},
      {"infinity", std::numeric_limits<double>::infinity(), std::numeric_limits<uint64_t>::max()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pdh_value_to_u64(c.value), c.expected) << c.what;
  }
}

TEST(GpuPdhValue, UtilizationSaturatesAtThirtyTwoBitsInsteadOfWrapping) {
  struct Case {
    uint64_t counter;
    uint32_t utilization;
    uint8_t usage;
  };
  const Case cases[] = {
      {42, 42, 42},
      {4294967295u, 4294967295u, 100},
      {4294967396u, 4294967295u, 100},        // 2^32 + 100 would read as 100 after a cut
      {uint64_t{1} << 32, 4294967295u, 100},  // and 2^32 as 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utilization_from_counter(c.counter), c.utilization) << c.counter;
    EXPECT_EQ(usage_percent(utilization_from_counter(c.counter)), c.usage) << c.counter;
  }
}

TEST(GpuMessages, PdhStepsWithStatusAsUnsignedDecimal) {
  struct Case {
    PdhStep step;
    uint32_t status;
    const char* expected;
  };
  const Case cases[] = {
      {PdhStep::OpenQuery, 0, "Could not open query: 0"},
      {PdhStep::OpenQuery, 0xC0000BBCu, "Could not open query: 3221228476"},
      {PdhStep::AddCounter, 0xC0000BB9u, "Could not add counter: 3221228473"},
      {PdhStep::CollectQueryData, 0x800007D5u, "Could not collect query data: 2147485653"},
      {PdhStep::GetFormattedValue, 0xC0000BC6u, "Could not get raw counter value: 3221228486"},
      {PdhStep::CloseQuery, 0xC0000BBCu, "Could not close query: 3221228476"},
      {PdhStep::CloseQuery, 0xFFFFFFFFu, "Could not close query: 4294967295"},
      {PdhStep::AddCounter, 0x7FFFFFFFu, "Could not add counter: 2147483647"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pdh_failure_message(c.step, static_cast<int32_t>(c.status)), c.expected);
  }
}

TEST(GpuMessages, HresultsInHex) {
  EXPECT_EQ(hresult_message("CoInitializeEx", static_cast<int32_t>(0x80010106u)),
            "CoInitializeEx failed: 0x80010106");
}

TEST(ComInitialization, ApartmentAndSecurityAnswers) {
  struct Case {
    const char* what;
    uint32_t hresult;
    bool apartment_ok;  // as the answer of CoInitializeEx
    bool security_ok;   // as the answer of CoInitializeSecurity
  };
  const Case cases[] = {
      {"S_OK", 0x00000000u, true, true},
      {"S_FALSE, already initialised", 0x00000001u, true, true},
      {"another success code", 0x00040000u, true, true},
      {"RPC_E_TOO_LATE, security already set", 0x80010119u, false, true},
      {"RPC_E_CHANGED_MODE, thread in an STA", 0x80010106u, false, false},
      {"E_OUTOFMEMORY", 0x8007000Eu, false, false},
      {"E_ACCESSDENIED", 0x80070005u, false, false},
      {"E_INVALIDARG", 0x80070057u, false, false},
      // Neighbours of RPC_E_TOO_LATE must not pass for it.
      {"RPC_E_TOO_LATE - 1", 0x80010118u, false, false},
      {"RPC_E_TOO_LATE + 1", 0x8001011Au, false, false},
      {"RPC_E_TOO_LATE as a success code", 0x00010119u, true, true},
  };
  for (const auto& c : cases) {
    const auto hr = static_cast<int32_t>(c.hresult);
    EXPECT_EQ(co_initialize_succeeded(hr), c.apartment_ok) << c.what;
    EXPECT_EQ(co_initialize_security_succeeded(hr), c.security_ok) << c.what;
  }
}

TEST(NvmlBrand, TableAndValuesBeyondIt) {
  struct Case {
    uint32_t brand;
    std::optional<std::string_view> family;
  };
  const Case cases[] = {
      {0, "Unknown"},
      {1, "Quadro"},
      {2, "Tesla"},
      {3, "NVS"},
      {4, "GRID"},
      {5, "GeForce"},
      {6, "Titan"},
      {7, "VApps"},
      {8, "VPC"},
      {9, "VCS"},
      {10, "VWS"},
      {11, "CloudGaming"},
      {12, "QuadroRTX"},
      {13, "NvidiaRTX"},
      {14, "Nvidia"},
      {15, "GeForceRTX"},
      {16, "TitanRTX"},
      {17, std::nullopt},
      {4294967295u, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nvml_brand_family(c.brand), c.family) << c.brand;
  }
}

// A provider and reading object that record the order in which the collector uses them.
struct Journal {
  std::string calls;
};

class FakeMetrics final : public GpuMetrics {
 public:
  FakeMetrics(Journal& journal, uint64_t used, uint64_t total, uint32_t utilization)
      : journal_(journal), used_(used), total_(total), utilization_(utilization) {}
  ~FakeMetrics() override { journal_.calls += "~metrics "; }
  uint64_t total_memory() override { return journal_.calls += "total ", total_; }
  uint64_t used_memory() override { return journal_.calls += "used ", used_; }
  uint32_t utilization() override { return journal_.calls += "utilization ", utilization_; }

 private:
  Journal& journal_;
  uint64_t used_, total_;
  uint32_t utilization_;
};

class FakeDevice final : public GpuDevice {
 public:
  FakeDevice(Journal& journal, uint64_t used, uint64_t total, uint32_t utilization)
      : journal_(journal), used_(used), total_(total), utilization_(utilization) {}
  ~FakeDevice() override { journal_.calls += "~device "; }
  std::string_view model() const override { return journal_.calls += "model ", "Fake GPU"; }
  std::unique_ptr<GpuMetrics> metrics() const override {
    journal_.calls += "metrics ";
    return std::make_unique<FakeMetrics>(journal_, used_, total_, utilization_);
  }

 private:
  Journal& journal_;
  uint64_t used_, total_;
  uint32_t utilization_;
};

TEST(GpuRecord, FromProviderReadingsInOrderWithFreeAsFloatDifference) {
  struct Case {
    const char* what;
    uint64_t used, total;
    uint32_t utilization;
    double memory_used, memory_total, memory_free;
    uint8_t usage;
  };
  const Case cases[] = {
      {"1.5 of 8 GiB", kGiB + kGiB / 2, 8 * kGiB, 37, 1536, 8192, 6656, 37},
      {"nothing read", 0, 0, 0, 0, 0, 0, 0},
      {"counters missing", 0, 4293918720u, 0, 0, 4095, 4095, 0},
      // 4768.37 MB in use of 4095: not clamped.
      {"used above total", 5000000000u, 4293918720u, 300, 4768.3701171875, 4095, -673.3701171875,
       100},
  };
  for (const auto& c : cases) {
    Journal journal;
    GpuInfo info;
    {
      const FakeDevice device(journal, c.used, c.total, c.utilization);
      info = gpu_info_from_device(device);
      EXPECT_EQ(journal.calls, "metrics used total model utilization ~metrics ") << c.what;
    }
    EXPECT_EQ(info.model, "Fake GPU") << c.what;
    EXPECT_EQ(static_cast<double>(info.memoryUsed), c.memory_used) << c.what;
    EXPECT_EQ(static_cast<double>(info.memoryTotal), c.memory_total) << c.what;
    EXPECT_EQ(static_cast<double>(info.memoryFree), c.memory_free) << c.what;
    EXPECT_EQ(info.usage, c.usage) << c.what;
  }
}

TEST(GpuDetection, NoRowsGiveNoRecordAndTheFirstRowIsTakenAsItIs) {
  const Outcome<WindowsGpuFields> none = windows_gpu_fields({});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "No GPU found");
  EXPECT_EQ(gpu_info_from_detection(Failure{none.error()}), std::nullopt);

  const std::vector<VideoControllerRow> rows = {
      {"Microsoft Basic Display Adapter", "Basic", "(Standard display types)", "VideoController1",
       0},
      {"NVIDIA GeForce RTX 4090", "GeForce", "NVIDIA", "VideoController2", 4293918720u},
  };
  const Outcome<WindowsGpuFields> first = windows_gpu_fields(rows);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value().model, "Microsoft Basic Display Adapter");
  EXPECT_EQ(first.value().total_vram, 0u);

  Journal journal;
  const std::optional<GpuInfo> found =
      gpu_info_from_detection(std::unique_ptr<GpuDevice>(new FakeDevice(journal, 0, kGiB, 5)));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->model, "Fake GPU");
  // The provider goes after the reading object.
  EXPECT_EQ(journal.calls, "metrics used total model utilization ~metrics ~device ");
}

}  // namespace
}  // namespace norvane::gpu
