/*
 * Checks which platform calls a choice of sample parts leads to and which figures come out of it.
 * A fake reading source logs each part it is asked for and fills it with something visible, so the
 * tests can compare the calls made by read_parts with the parts requested. The filled readings
 * then go through sample_from, which must give figures according to the newer reading's parts. The
 * network part runs through all of this as the special case: it has no reading of its own and is
 * served by that of the interfaces.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "monitor/reading.h"
#include "monitor/reading_source.h"
#include "monitor/sample_compute.h"
#include "monitor/sample_parts.h"

namespace norvane::monitor {
namespace {

// Builds a set from a list. with hands back the extended set, so its result has to be assigned
// again. The order of the list leaves no trace: memory before cpu still reads cpu first.
SampleParts parts_of(std::initializer_list<SamplePart> list) {
  SampleParts parts;
  for (const SamplePart part : list) {
    parts = parts.with(part);
  }
  return parts;
}

// A source that records which readings it was asked for and fills each with something to see,
// as the Windows source fills them with the system's answers.
class CountingSource : public ReadingSource {
 public:
  // The name is logged before the part is filled, so calls keeps order and repeats, and a part
  // read twice shows up as two entries. Each filled value is non-empty, nonzero or present,
  // because the sample tests tell a computed part from an omitted one by just that.
  void read(SamplePart part, Reading& reading) override {
    calls.push_back(std::string(sample_part_name(part)));
    switch (part) {
      case SamplePart::cpu:
        reading.processors_read = true;
        reading.processors = {ProcessorTimes{}};
        break;
      case SamplePart::memory:
        reading.memory.physical.total = 8;
        reading.memory.physical.available = 2;
        break;
      case SamplePart::processes:
        reading.process_list.read = true;
        reading.process_list.processes.push_back(ProcessCounters{});
        break;
      // The nonzero byte count on a physical interface is what makes the summed traffic nonzero
      // when the network part is computed.
      case SamplePart::interfaces:
        reading.interfaces.push_back(InterfaceCounters{});
        reading.interfaces.back().kind = InterfaceKind::Physical;
        reading.interfaces.back().receivedBytes = 100;
        break;
      case SamplePart::disks: reading.disks.push_back(DiskCounters{}); break;
      // volume_samples leaves out a volume whose space was not read, so without this flag the
      // sample's volume list would stay empty even when volumes are asked for.
      case SamplePart::volumes: {
        VolumeSpace v;
        v.space_read = true;
        reading.volumes.push_back(v);
        break;
      }
      case SamplePart::gpus: reading.gpus.push_back(gpu::GpuAdapterReading{}); break;
      case SamplePart::gpuProcesses:
        reading.gpu_processes = std::vector<gpu::GpuProcessReading>{gpu::GpuProcessReading{}};
        break;
      case SamplePart::temperatures:
        reading.thermal_zones = std::vector<gpu::CounterInstanceValue>{{"\\_TZ.THM0", 300}};
        break;
      case SamplePart::power: reading.power_status = sensors::PowerStatusAnswer{}; break;
      // read_parts has to turn a request for traffic into one for the interfaces before it calls
      // the source, so arriving here fails the test.
      case SamplePart::network: ADD_FAILURE() << "the traffic has no reading of its own"; break;
    }
  }
  std::vector<std::string> calls;
};

TEST(SampleParts, EveryNameIsItsPartAndNoOtherNameIsOne) {
  for (const SamplePart part : kSampleParts) {
    EXPECT_EQ(sample_part_named(sample_part_name(part)), part) << sample_part_name(part);
  }
  // Names match exactly: another case, a plural, a trailing space or the empty string names no
  // part.
  for (const char* name : {"", "CPU", "cpus", "network ", "time", "interval", "all"}) {
    EXPECT_FALSE(sample_part_named(name)) << '"' << name << '"';
  }
  // Ties the length of the list to the count constant, so that a part added to one but not the
  // other is noticed.
  EXPECT_EQ(sizeof(kSampleParts) / sizeof(kSampleParts[0]), kSamplePartCount);
}

// A reading makes exactly the platform calls of its parts, each once, in the list's order; the
// traffic is summed from the interfaces' reading, which is taken once when both are asked for.
TEST(SampleParts, AReadingMakesOnlyTheCallsOfItsParts) {
  // An initializer_list only refers to its elements. Their arrays live as long as the cases array
  // here, so a Case copied out of it must not outlive it.
  struct Case {
    std::initializer_list<SamplePart> parts;
    std::vector<std::string> calls;
  };
  using P = SamplePart;
  const Case cases[] = {
      {{P::cpu}, {"cpu"}},
      {{P::memory, P::cpu}, {"cpu", "memory"}},
      {{P::processes}, {"processes"}},
      {{P::network}, {"interfaces"}},
      {{P::interfaces, P::network}, {"interfaces"}},
      {{P::disks, P::volumes}, {"disks", "volumes"}},
      {{P::gpus}, {"gpus"}},
      {{P::power, P::gpuProcesses}, {"gpuProcesses", "power"}},
      {{P::temperatures}, {"temperatures"}},
      {{P::cpu, P::memory, P::processes, P::interfaces, P::network, P::disks, P::volumes, P::gpus,
        P::gpuProcesses, P::temperatures, P::power},
       {"cpu", "memory", "processes", "interfaces", "disks", "volumes", "gpus", "gpuProcesses",
        "temperatures", "power"}},
  };
  for (const Case& c : cases) {
    CountingSource source;
    Reading reading;
    read_parts(source, parts_of(c.parts), reading);
    EXPECT_EQ(source.calls, c.calls);
    // The reading records the parts asked for, not the calls made: for network alone the call is
    // interfaces, while parts still holds network.
    EXPECT_EQ(reading.parts, parts_of(c.parts));
  }
}

// A sample of some parts computes those and leaves the others empty, even where the readings
// hold figures of them (a reading of all parts sampled for a few).
TEST(SampleParts, ASampleGivesOnlyItsParts) {
  using P = SamplePart;
  struct Case {
    const char* what;
    std::initializer_list<SamplePart> parts;
    // Whether each figure is expected in the sample. For traffic alone the interfaces flag is true
    // as well, since the sums are made from the interface samples and these stay in the sample.
    bool cpu, memory, processes, interfaces, traffic, disks, volumes, gpus;
    bool gpu_processes = false, temperatures = false, power = false;
  };
  const Case cases[] = {
      {"processors", {P::cpu}, true, false, false, false, false, false, false, false},
      {"traffic alone", {P::network}, false, false, false, true, true, false, false, false},
      {"memory and processes",
       {P::memory, P::processes},
       false,
       true,
       true,
       false,
       false,
       false,
       false,
       false},
      {"sensors",
       {P::temperatures, P::power},
       false,
       false,
       false,
       false,
       false,
       false,
       false,
       false,
       false,
       true,
       true},
      {"everything",
       {P::cpu, P::memory, P::processes, P::interfaces, P::network, P::disks, P::volumes, P::gpus,
        P::gpuProcesses, P::temperatures, P::power},
       true,
       true,
       true,
       true,
       true,
       true,
       true,
       true,
       true,
       true,
       true},
  };
  for (const Case& c : cases) {
    CountingSource source;
    Reading before;
    read_parts(source, SampleParts::all(), before);
    Reading after;
    read_parts(source, SampleParts::all(), after);
    // Puts the readings one second apart, so that no figure is missing merely for want of a
    // positive interval.
    after.monotonic_ns = before.monotonic_ns + 1'000'000'000;
    // Narrows the parts only after everything was read. The figures of the other parts are still
    // in the reading, so their absence from the sample shows that sample_from goes by parts and
    // not by what it finds.
    after.parts = parts_of(c.parts);
    const Sample s = sample_from(&before, after);
    EXPECT_EQ(s.parts, after.parts) << c.what;
    EXPECT_EQ(!s.cpu.processors.empty(), c.cpu) << c.what;
    EXPECT_EQ(s.memory.total != 0, c.memory) << c.what;
    EXPECT_EQ(!s.processes.empty(), c.processes) << c.what;
    // The interfaces are computed for the traffic; the sample's form shows only what was asked.
    EXPECT_EQ(!s.interfaces.empty(), c.interfaces) << c.what;
    EXPECT_EQ(s.network.received_bytes != 0, c.traffic) << c.what;
    EXPECT_EQ(!s.disks.empty(), c.disks) << c.what;
    EXPECT_EQ(!s.volumes.empty(), c.volumes) << c.what;
    EXPECT_EQ(!s.gpus.empty(), c.gpus) << c.what;
    EXPECT_EQ(s.gpu_processes.has_value(), c.gpu_processes) << c.what;
    EXPECT_EQ(s.temperatures.has_value(), c.temperatures) << c.what;
    EXPECT_EQ(s.power.has_value(), c.power) << c.what;
  }
}

TEST(SampleParts, TheReadingsOfPartsAreThePartsThatAreTheirOwnReading) {
  using P = SamplePart;
  // network is replaced by interfaces, and the other parts stay as they are. Even the full set
  // therefore comes back without network, and an empty set stays empty.
  EXPECT_EQ(readings_of(parts_of({P::network})), parts_of({P::interfaces}));
  EXPECT_EQ(readings_of(parts_of({P::network, P::cpu})), parts_of({P::cpu, P::interfaces}));
  EXPECT_EQ(readings_of(SampleParts::all()).has(P::network), false);
  EXPECT_TRUE(readings_of(SampleParts{}).empty());
}

}  // namespace
}  // namespace norvane::monitor
