#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "disks_network/disk_compute.h"
#include "disks_network/disk_list.h"

namespace norvane {
namespace {

constexpr uint64_t kGiB = 1ull << 30;
constexpr uint64_t kMiB = 1ull << 20;

std::u16string label_buffer(std::u16string_view label) {
  std::u16string buffer(label);
  buffer.resize(261, u'\0');  // the reader hands over the whole buffer
  return buffer;
}

TEST(DiskFigures, ItemFromOneEntry) {
  struct Case {
    const char* what;
    DiskEntry entry;
    DiskItem expected;
  };
  const Case cases[] = {
      {"476 GiB with 114 GiB free",
       {label_buffer(u"System"), u"C:\\", 476 * kGiB + 123'456'789, 114 * kGiB + 987'654},
       {"System", "C:", 476, 362, 114, 76.0f}},
      {"under 1 GiB",
       {label_buffer(u"USB"), u"E:\\", kGiB - 1, 300 * kMiB},
       {"USB", "E:", 0, 0, 0, 0}},
      {"full 931 GiB",
       {label_buffer(u"Data"), u"D:\\", 931 * kGiB + 4096, 0},
       {"Data", "D:", 931, 931, 0, 100}},
      {"used is the difference of whole GiB, not the used bytes shifted",
       {label_buffer(u""), u"F:\\", 10 * kGiB + 200 * kMiB, 4 * kGiB + 500 * kMiB},
       {"", "F:", 10, 6, 4, 60}},
      {"usage rounds half away from zero (12.5 gives 13)",
       {label_buffer(u""), u"G:\\", 8 * kGiB, 7 * kGiB},
       {"", "G:", 8, 1, 7, 13}},
      {"folder mount path loses its final backslash",
       {label_buffer(u""), u"C:\\Mount\\Data\\", 2 * kGiB, kGiB},
       {"", "C:\\Mount\\Data", 2, 1, 1, 50}},
      {"two trailing backslashes both go",
       {label_buffer(u""), u"H:\\\\", 0, 0},
       {"", "H:", 0, 0, 0, 0}},
      {"empty label gives empty name", {label_buffer(u""), u"C:\\", 0, 0}, {"", "C:", 0, 0, 0, 0}},
      {"label ends at its first NUL",
       {std::u16string(u"New\0Old label", 13), u"C:\\", 0, 0},
       {"New", "C:", 0, 0, 0, 0}},
      {"non-ASCII label and a broken unit",
       {std::u16string(u"Sicherung ü ") + char16_t(0xDC01), u"C:\\", 0, 0},
       {"Sicherung \xC3\xBC \xEF\xBF\xBD", "C:", 0, 0, 0, 0}},
      {"failed space query: zero figures",
       {label_buffer(u"X"), u"X:\\", 0, 0},
       {"X", "X:", 0, 0, 0, 0}},
      {"free above total does not wrap",
       {label_buffer(u""), u"J:\\", 2 * kGiB, 3 * kGiB},
       {"", "J:", 2, 0, 3, 0}},
  };
  for (const Case& c : cases) {
    const DiskItem item = disk_item_from_entry(c.entry);
    EXPECT_EQ(item.name, c.expected.name) << c.what;
    EXPECT_EQ(item.mount, c.expected.mount) << c.what;
    EXPECT_EQ(item.totalSpace, c.expected.totalSpace) << c.what;
    EXPECT_EQ(item.usedSpace, c.expected.usedSpace) << c.what;
    EXPECT_EQ(item.freeSpace, c.expected.freeSpace) << c.what;
    EXPECT_EQ(item.usage, c.expected.usage) << c.what;
  }
}

TEST(DiskFigures, TotalsOverTheList) {
  const DiskEntry system{label_buffer(u"System"), u"C:\\", 476 * kGiB + 5, 114 * kGiB + 5};
  const DiskEntry small{label_buffer(u""), u"E:\\", 100 * kMiB, 50 * kMiB};
  const DiskEntry data{label_buffer(u"Data"), u"D:\\", 931 * kGiB, 0};
  const DiskEntry data_folder{label_buffer(u"Data"), u"C:\\Data\\", 931 * kGiB, 0};
  struct Case {
    const char* what;
    std::vector<DiskEntry> entries;
    uint64_t total, used, free;
    double usage;
    std::vector<std::string> mounts;
  };
  const Case cases[] = {
      {"one volume: unrounded usage", {system}, 476, 362, 114, 362.0 / 476.0 * 100.0, {"C:"}},
      {"no volume", {}, 0, 0, 0, 0.0, {}},
      {"only a volume under 1 GiB", {small}, 0, 0, 0, 0.0, {"E:"}},
      {"a volume at two paths counts twice",
       {data, data_folder},
       1862,
       1862,
       0,
       100.0,
       {"D:", "C:\\Data"}},
      {"list order kept",
       {small, system, data},
       1407,
       1293,
       114,
       1293.0 / 1407.0 * 100.0,
       {"E:", "C:", "D:"}},
  };
  for (const Case& c : cases) {
    const DiskInfo info = disk_info_from(c.entries, 3.0f, 7.0f);
    EXPECT_EQ(info.totalSpace, c.total) << c.what;
    EXPECT_EQ(info.totalUsedSpace, c.used) << c.what;
    EXPECT_EQ(info.totalFreeSpace, c.free) << c.what;
    EXPECT_EQ(info.totalUsage, c.usage) << c.what;
    EXPECT_EQ(info.readSpeed, 3.0f) << c.what;
    EXPECT_EQ(info.writeSpeed, 7.0f) << c.what;
    std::vector<std::string> mounts;
    for (const DiskItem& item : info.disks) {
      mounts.push_back(item.mount);
    }
    EXPECT_EQ(mounts, c.mounts) << c.what;
  }
}

TEST(DiskTransfers, KibAmountInSinglePrecision) {
  struct Case {
    const char* what;
    std::vector<uint64_t> deltas;
    float expected;
  };
  const Case cases[] = {
      {"1,536 + 512 + 100 bytes is 2.09765625 KiB", {1536, 512, 100}, 2.0f},
      {"nothing moved", {}, 0.0f},
      {"half a KiB rounds up", {512}, 1.0f},
      {"just under half a KiB", {511}, 0.0f},
      {"2^34 + 1,024 bytes become 2^24 KiB in single precision",
       {(1ull << 34) + 1024},
       16777216.0f},
      // In double precision these would sum to 2^24 + 2, which single precision can hold.
      {"each KiB added to 2^24 KiB is lost in the single-precision sum",
       {1ull << 34, 1024, 1024},
       16777216.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transfer_kib(c.deltas), c.expected) << c.what;
  }
}

TEST(DiskTransfers, FiguresOfATableSampledTwice) {
  const auto process = [](uint64_t read, uint64_t previous_read, uint64_t written,
                          uint64_t previous_written) {
    ProcessEntry p;
    p.read_bytes = read;
    p.previous_read_bytes = previous_read;
    p.written_bytes = written;
    p.previous_written_bytes = previous_written;
    return p;
  };
  struct Case {
    const char* what;
    std::vector<ProcessEntry> processes;
    float read, written;
  };
  const Case cases[] = {
      {"no processes", {}, 0.0f, 0.0f},
      {"read and written kept apart",
       {process(10'000 + 3 * 1024, 10'000, 500 + 1024, 500)},
       3.0f,
       1.0f},
      {"the three worked transfers",
       {process(1536, 0, 0, 0), process(512, 0, 0, 0), process(1100, 1000, 0, 0)},
       2.0f,
       0.0f},
      {"a counter that went backwards adds nothing", {process(4'000, 10'000, 2048, 0)}, 0.0f, 2.0f},
      {"previous counts, not current ones, are the baseline",
       {process(5 * 1024, 1024, 0, 0)},
       4.0f,
       0.0f},
  };
  for (const Case& c : cases) {
    const TransferKib figures = transfer_figures(c.processes);
    EXPECT_EQ(figures.read, c.read) << c.what;
    EXPECT_EQ(figures.written, c.written) << c.what;
  }
}

// The collector's record from a scripted process table sampled twice: what the processes read
// becomes readSpeed and what they wrote writeSpeed, never the other way round, and the disk list
// passes through unchanged.
TEST(DiskTransfers, RecordFromAScriptedTable) {
  const auto process = [](uint32_t pid, uint64_t read_delta, uint64_t written_delta) {
    ProcessEntry p;
    p.pid = pid;
    p.previous_read_bytes = 1'000'000;
    p.read_bytes = 1'000'000 + read_delta;
    p.previous_written_bytes = 2'000'000;
    p.written_bytes = 2'000'000 + written_delta;
    return p;
  };
  struct Case {
    const char* what;
    std::vector<ProcessEntry> table;
    float read, written;
  };
  const Case cases[] = {
      {"one process reading more than it writes", {process(4, 9 * 1024, 2 * 1024)}, 9.0f, 2.0f},
      {"one process writing more than it reads", {process(4, 1024, 5 * 1024)}, 1.0f, 5.0f},
      {"several processes, summed apart",
       {process(4, 3 * 1024, 0), process(8, 0, 7 * 1024), process(12, 4 * 1024, 1024)},
       7.0f,
       8.0f},
      {"only writes", {process(4, 0, 6 * 1024)}, 0.0f, 6.0f},
  };
  const std::vector<DiskEntry> disks = {{label_buffer(u"System"), u"C:\\", 476 * kGiB, 114 * kGiB}};
  for (const Case& c : cases) {
    const DiskInfo info = disk_info_from_samples(disks, c.table);
    EXPECT_EQ(info.readSpeed, c.read) << c.what;
    EXPECT_EQ(info.writeSpeed, c.written) << c.what;
    ASSERT_EQ(info.disks.size(), 1u) << c.what;
    EXPECT_EQ(info.disks[0].mount, "C:") << c.what;
    EXPECT_EQ(info.totalSpace, 476u) << c.what;
  }
}

// A process table that plays back each process's cumulative I/O counters, one reading per
// refresh, through the table's own sampling rule, and records what each refresh asked for.
class ScriptedProcessTable {
 public:
  // Per process: its counters (read, written) at the first, second, ... refresh.
  std::map<uint32_t, std::vector<std::pair<uint64_t, uint64_t>>> counters;
  int refreshes = 0;
  bool asked_only_io_of_all = true;

  void refresh(const ProcessSelection& selection, ProcessRefreshKind kind) {
    asked_only_io_of_all = asked_only_io_of_all && selection.all && kind.io && !kind.identity &&
                           !kind.cpu && !kind.memory;
    for (const auto& [pid, readings] : counters) {
      ProcessEntry& entry = entries_[pid];
      entry.pid = pid;
      take_io_sample(entry, readings.at(static_cast<size_t>(refreshes)));
    }
    ++refreshes;
  }
  std::vector<ProcessEntry> entries() const {
    std::vector<ProcessEntry> all;
    for (const auto& [pid, entry] : entries_) {
      all.push_back(entry);
    }
    return all;
  }

 private:
  std::map<uint32_t, ProcessEntry> entries_;
};

// The amounts are what moved between the collector's two samples, not what the processes moved
// in their lifetime (which one sample alone would give).
TEST(DiskTransfers, AmountsBetweenTwoSamplesOfEveryProcess) {
  ScriptedProcessTable table;
  table.counters[4] = {{5 * kGiB, kGiB}, {5 * kGiB + 3 * 1024, kGiB + 1024}};
  table.counters[8] = {{2 * kGiB, 7 * kGiB}, {2 * kGiB + 1024, 7 * kGiB + 4 * 1024}};
  const DiskInfo info = disk_info_from_samples({}, sample_processes_twice(table));
  EXPECT_EQ(table.refreshes, 2);
  EXPECT_TRUE(table.asked_only_io_of_all);
  EXPECT_EQ(info.readSpeed, 4.0f);
  EXPECT_EQ(info.writeSpeed, 5.0f);
}

TEST(DiskList, SplitsThePathList) {
  struct Case {
    const char* what;
    std::u16string units;
    std::vector<std::u16string> expected;
  };
  const Case cases[] = {
      {"two paths", std::u16string(u"C:\\\0D:\\mnt\\\0\0", 13), {u"C:\\", u"D:\\mnt\\"}},
      {"no path", std::u16string(u"\0\0", 2), {}},
      {"empty buffer", u"", {}},
      {"terminator missing", u"C:\\", {u"C:\\"}},
      {"leftovers after the ending empty path", std::u16string(u"C:\\\0\0E:\\\0", 8), {u"C:\\"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_path_list(c.units), c.expected) << c.what;
  }
}

// A volume source that plays back scripted answers and records what it was asked.
struct ScriptedVolume {
  std::u16string guid;
  std::vector<MountPathReply> replies;  // one per call; the last repeats
  uint32_t guid_type = kDriveFixed;
  std::optional<std::u16string> label = label_buffer(u"");
};

class ScriptedSource final : public VolumeSource {
 public:
  std::vector<ScriptedVolume> volumes;
  std::map<std::u16string, uint32_t> mount_types;
  std::map<std::u16string, SpaceBytes> spaces;
  std::vector<uint32_t> lengths_asked;
  std::vector<std::u16string> types_asked;

  std::vector<std::u16string> volume_paths() override {
    std::vector<std::u16string> paths;
    for (const ScriptedVolume& v : volumes) {
      paths.push_back(v.guid);
    }
    return paths;
  }
  MountPathReply mount_path_names(const std::u16string& volume, uint32_t length) override {
    lengths_asked.push_back(length);
    const ScriptedVolume& v = find(volume);
    const size_t call = calls_[volume]++;
    return v.replies[std::min(call, v.replies.size() - 1)];
  }
  uint32_t drive_type(const std::u16string& root) override {
    types_asked.push_back(root);
    for (const ScriptedVolume& v : volumes) {
      if (v.guid == root) {
        return v.guid_type;
      }
    }
    const auto it = mount_types.find(root);
    return it == mount_types.end() ? kDriveNoRootDir : it->second;
  }
  std::optional<std::u16string> volume_label(const std::u16string& volume) override {
    return find(volume).label;
  }
  std::optional<SpaceBytes> disk_space(const std::u16string& mount) override {
    const auto it = spaces.find(mount);
    return it == spaces.end() ? std::nullopt : std::optional<SpaceBytes>(it->second);
  }

 private:
  const ScriptedVolume& find(const std::u16string& guid) const {
    for (const ScriptedVolume& v : volumes) {
      if (v.guid == guid) {
        return v;
      }
    }
    throw std::logic_error("unknown volume");
  }
  std::map<std::u16string, size_t> calls_;
};

MountPathReply paths(std::u16string_view list) {
  MountPathReply reply;
  reply.status = MountPathReply::Status::Ok;
  reply.units = std::u16string(list);
  reply.units.append(2, u'\0');
  return reply;
}

MountPathReply more_data(uint32_t length) {
  MountPathReply reply;
  reply.status = MountPathReply::Status::MoreData;
  reply.length = length;
  return reply;
}

const MountPathReply kFailed{};

std::vector<std::u16string> mounts_of(const std::vector<DiskEntry>& entries) {
  std::vector<std::u16string> mounts;
  for (const DiskEntry& e : entries) {
    mounts.push_back(e.mount);
  }
  return mounts;
}

TEST(DiskList, WhichVolumesAreListed) {
  struct Case {
    const char* what;
    ScriptedVolume volume;
    uint32_t mount_type;  // GetDriveTypeW on the first mount path
    std::vector<std::u16string> listed;
    std::vector<std::u16string> types_asked;
  };
  const std::u16string g = u"\\\\?\\Volume{1}\\";
  const Case cases[] = {
      {"fixed", {g, {paths(u"C:\\")}, kDriveFixed}, kDriveUnknown, {u"C:\\"}, {g}},
      {"removable", {g, {paths(u"E:\\")}, kDriveRemovable}, kDriveUnknown, {u"E:\\"}, {g}},
      {"CD-ROM (5) is never listed", {g, {paths(u"F:\\")}, 5}, kDriveFixed, {}, {g}},
      {"network drive (4) is never listed", {g, {paths(u"N:\\")}, 4}, kDriveFixed, {}, {g}},
      {"RAM disk (6) is never listed", {g, {paths(u"R:\\")}, 6}, kDriveFixed, {}, {g}},
      {"GUID path without an answer: the first mount path decides",
       {g, {paths(std::u16string(u"D:\\\0C:\\D\\", 9))}, kDriveUnknown},
       kDriveFixed,
       {u"D:\\", u"C:\\D\\"},
       {g, u"D:\\"}},
      {"GUID path without a root directory: asked again",
       {g, {paths(u"D:\\")}, kDriveNoRootDir},
       kDriveRemovable,
       {u"D:\\"},
       {g, u"D:\\"}},
      {"asked again, still no answer",
       {g, {paths(u"D:\\")}, kDriveUnknown},
       kDriveUnknown,
       {},
       {g, u"D:\\"}},
      {"asked again, a CD-ROM", {g, {paths(u"D:\\")}, kDriveUnknown}, 5, {}, {g, u"D:\\"}},
      {"no mount path: not even the type is asked",
       {g, {paths(u"")}, kDriveFixed},
       kDriveFixed,
       {},
       {}},
      {"path-name query fails", {g, {kFailed}, kDriveFixed}, kDriveFixed, {}, {}},
      {"volume information fails",
       {g, {paths(u"C:\\")}, kDriveFixed, std::nullopt},
       kDriveFixed,
       {},
       {g}},
  };
  for (const Case& c : cases) {
    ScriptedSource source;
    source.volumes = {c.volume};
    source.mount_types = {{u"D:\\", c.mount_type}, {u"C:\\", c.mount_type}};
    EXPECT_EQ(mounts_of(build_disk_list(source)), c.listed) << c.what;
    EXPECT_EQ(source.types_asked, c.types_asked) << c.what;
  }
}

TEST(DiskList, PathBufferGrowsToTheReportedLength) {
  struct Case {
    const char* what;
    std::vector<MountPathReply> replies;
    std::vector<uint32_t> lengths_asked;
    std::vector<std::u16string> listed;
  };
  const std::vector<uint32_t> ten_calls = {260, 700, 700, 700, 700, 700, 700, 700, 700, 700};
  const Case cases[] = {
      {"first buffer is enough", {paths(u"C:\\")}, {260}, {u"C:\\"}},
      {"more data once", {more_data(600), paths(u"C:\\")}, {260, 600}, {u"C:\\"}},
      {"the list grows between calls",
       {more_data(600), more_data(900), paths(u"C:\\")},
       {260, 600, 900},
       {u"C:\\"}},
      {"more data, then another failure", {more_data(600), kFailed}, {260, 600}, {}},
      {"still more data after ten calls: given up", {more_data(700)}, ten_calls, {}},
  };
  for (const Case& c : cases) {
    ScriptedSource source;
    source.volumes = {ScriptedVolume{u"\\\\?\\Volume{1}\\", c.replies}};
    EXPECT_EQ(mounts_of(build_disk_list(source)), c.listed) << c.what;
    EXPECT_EQ(source.lengths_asked, c.lengths_asked) << c.what;
  }
}

TEST(DiskList, EntriesPerMountPathWithTheirSpace) {
  ScriptedSource source;
  source.volumes = {
      {u"\\\\?\\Volume{1}\\", {paths(u"C:\\")}, kDriveFixed, label_buffer(u"System")},
      {u"\\\\?\\Volume{2}\\", {paths(u"")}, kDriveFixed, label_buffer(u"Hidden")},
      {u"\\\\?\\Volume{3}\\",
       {paths(std::u16string(u"D:\\\0C:\\Data\\", 12))},
       kDriveFixed,
       label_buffer(u"Data")},
      {u"\\\\?\\Volume{4}\\", {paths(u"E:\\")}, kDriveRemovable, label_buffer(u"")},
  };
  source.spaces = {{u"C:\\", {476 * kGiB, 114 * kGiB}},
                   {u"D:\\", {931 * kGiB, 10 * kGiB}},
                   {u"C:\\Data\\", {931 * kGiB, 10 * kGiB}}};
  const std::vector<DiskEntry> entries = build_disk_list(source);
  struct Expected {
    std::u16string mount;
    std::string label;
    uint64_t total, free;
  };
  const Expected expected[] = {{u"C:\\", "System", 476 * kGiB, 114 * kGiB},
                               {u"D:\\", "Data", 931 * kGiB, 10 * kGiB},
                               {u"C:\\Data\\", "Data", 931 * kGiB, 10 * kGiB},
                               {u"E:\\", "", 0, 0}};  // space query fails: kept, with zeros
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].mount, expected[i].mount) << i;
    EXPECT_EQ(label_text(entries[i].label), expected[i].label) << i;
    EXPECT_EQ(entries[i].totalBytes, expected[i].total) << i;
    EXPECT_EQ(entries[i].freeBytes, expected[i].free) << i;
  }
}

TEST(DiskList, NoVolumesGiveAnEmptyRecord) {
  ScriptedSource source;
  const DiskInfo info = disk_info_from(build_disk_list(source), 0.0f, 0.0f);
  EXPECT_TRUE(info.disks.empty());
  EXPECT_EQ(info.totalSpace, 0u);
  EXPECT_EQ(info.totalUsedSpace, 0u);
  EXPECT_EQ(info.totalFreeSpace, 0u);
  EXPECT_EQ(info.totalUsage, 0.0);
}

}  // namespace
}  // namespace norvane
