#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gpu/gpu_adapter_reading.h"

namespace norvane::gpu {
namespace {

TEST(GpuAdapterReading, FiguresTheDriverGaveAndNoOthers) {
  struct Case {
    const char* what;
    NvmlDeviceAnswers answers;
    std::optional<GpuAdapterReading> expected;
  };
  const Case cases[] = {
      {"everything",
       {"RTX A", 8ull << 30, 3ull << 29, 37u, std::nullopt},
       GpuAdapterReading{"RTX A", 8ull << 30, 3ull << 29, 37.0, std::nullopt}},
      {"idle",
       {"RTX A", 8ull << 30, 0u, 0u, std::nullopt},
       GpuAdapterReading{"RTX A", 8ull << 30, 0u, 0.0, std::nullopt}},
      {"no memory",
       {"RTX A", std::nullopt, std::nullopt, 100u, std::nullopt},
       GpuAdapterReading{"RTX A", std::nullopt, std::nullopt, 100.0, std::nullopt}},
      {"no utilization",
       {"RTX A", 1u, 1u, std::nullopt, std::nullopt},
       GpuAdapterReading{"RTX A", 1u, 1u, std::nullopt, std::nullopt}},
      {"usage not a percent",
       {"RTX A", 1u, 1u, 101u, std::nullopt},
       GpuAdapterReading{"RTX A", 1u, 1u, std::nullopt, std::nullopt}},
      {"used above total kept",
       {"RTX A", 1u, 2u, 5u, std::nullopt},
       GpuAdapterReading{"RTX A", 1u, 2u, 5.0, std::nullopt}},
      {"no name", {std::nullopt, 1u, 1u, 5u, std::nullopt}, std::nullopt},
      {"name not UTF-8", {std::string("RTX \xff"), 1u, 1u, 5u, std::nullopt}, std::nullopt},
      {"empty name kept",
       {std::string(), 1u, 1u, 5u, std::nullopt},
       GpuAdapterReading{"", 1u, 1u, 5.0, std::nullopt}},
      {"temperature", {"RTX A", 1u, 1u, 5u, 61u}, GpuAdapterReading{"RTX A", 1u, 1u, 5.0, 61.0}},
      {"highest temperature",
       {"RTX A", 1u, 1u, 5u, 200u},
       GpuAdapterReading{"RTX A", 1u, 1u, 5.0, 200.0}},
      {"no sensor reads 0",
       {"RTX A", 1u, 1u, 5u, 0u},
       GpuAdapterReading{"RTX A", 1u, 1u, 5.0, std::nullopt}},
      {"no sensor reads so hot",
       {"RTX A", 1u, 1u, 5u, 201u},
       GpuAdapterReading{"RTX A", 1u, 1u, 5.0, std::nullopt}},
  };
  for (const Case& c : cases) {
    const auto reading = gpu_adapter_reading(c.answers);
    ASSERT_EQ(reading.has_value(), c.expected.has_value()) << c.what;
    if (!reading) {
      continue;
    }
    EXPECT_EQ(reading->name, c.expected->name) << c.what;
    EXPECT_EQ(reading->memoryTotal, c.expected->memoryTotal) << c.what;
    EXPECT_EQ(reading->memoryUsed, c.expected->memoryUsed) << c.what;
    EXPECT_EQ(reading->usage, c.expected->usage) << c.what;
    EXPECT_EQ(reading->temperature, c.expected->temperature) << c.what;
  }
}

}  // namespace
}  // namespace norvane::gpu
