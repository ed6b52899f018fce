#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host_processor/process_detail.h"

namespace norvane {
namespace {

// Answers built byte by byte at the offsets 64-bit Windows documents, knowing nothing of the
// rules' own declarations, so that a wrong offset there shows here.
constexpr uint64_t kBase = 0x0000'7ff6'1230'0000;  // where the answer lay when it was written

void put(std::vector<unsigned char>& bytes, size_t at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

// An answer to ProcessCommandLineInformation: the UNICODE_STRING (Length, MaximumLength, 4 bytes
// of padding, Buffer), then the units with a terminator, as the system writes it.
std::vector<unsigned char> command_line_answer(const std::u16string& text) {
  std::vector<unsigned char> bytes(16 + (text.size() + 1) * 2, 0xCD);
  put(bytes, 0, text.size() * 2, 2);
  put(bytes, 2, (text.size() + 1) * 2, 2);
  put(bytes, 8, kBase + 16, 8);
  for (size_t i = 0; i < text.size(); ++i) {
    put(bytes, 16 + 2 * i, text[i], 2);
  }
  put(bytes, 16 + 2 * text.size(), 0, 2);
  return bytes;
}

TEST(ProcessCommandLine, TheAnswersUnitsWhenTheyLieInsideIt) {
  const std::u16string line =
      u"\"C:\\Program Files\\node.exe\" -e 0 \"two words\" \u00fcn\u00ef \U0001F600";
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    std::optional<std::u16string> expected;
  };
  std::vector<Case> cases;
  cases.push_back({"as written", command_line_answer(line), line});
  cases.push_back({"an empty command line", command_line_answer(u""), u""});
  std::vector<unsigned char> odd = command_line_answer(u"ab");
  put(odd, 0, 3, 2);
  cases.push_back({"an odd length: the whole units", odd, u"a"});
  std::vector<unsigned char> cut = command_line_answer(line);
  cut.resize(cut.size() - 4);  // the terminator and the last unit
  cases.push_back({"units running past the answer", cut, std::nullopt});
  std::vector<unsigned char> elsewhere = command_line_answer(line);
  put(elsewhere, 8, kBase - 0x1000, 8);
  cases.push_back({"a buffer before the answer", elsewhere, std::nullopt});
  std::vector<unsigned char> no_buffer = command_line_answer(line);
  put(no_buffer, 8, 0, 8);
  cases.push_back({"no buffer", no_buffer, std::nullopt});
  std::vector<unsigned char> short_answer = command_line_answer(line);
  short_answer.resize(15);
  cases.push_back({"shorter than the string itself", short_answer, std::nullopt});
  cases.push_back({"nothing", {}, std::nullopt});
  for (const Case& c : cases) {
    EXPECT_EQ(command_line_of_answer(c.bytes.data(), c.bytes.size(), kBase), c.expected) << c.what;
  }
}

// The fall-back through the process's memory: PROCESS_BASIC_INFORMATION names the PEB
// (PebBaseAddress after the 4-byte ExitStatus and its padding), the PEB names the parameters
// (ProcessParameters at 0x20, after InheritedAddressSpace..BitField, Mutant, ImageBaseAddress
// and Ldr), and the parameters hold CommandLine at 0x70 (after ImagePathName at 0x60).
TEST(ProcessCommandLine, ThePebsChainAtWindowsOffsets) {
  std::vector<unsigned char> basic(kBasicInformationBytes, 0xCD);
  put(basic, 0x00, 0x103, 4);  // ExitStatus: STATUS_PENDING, the process runs
  put(basic, 0x08, 0x0000'00f1'2345'6000, 8);
  EXPECT_EQ(peb_address_of(basic.data()), 0x0000'00f1'2345'6000u);

  std::vector<unsigned char> peb(kPebBytesRead, 0xCD);
  put(peb, 0x10, 0x7ff6'0000'0000, 8);  // ImageBaseAddress, not the parameters
  put(peb, 0x20, 0x0000'0203'0004'0000, 8);
  EXPECT_EQ(parameters_address_of(peb.data()), 0x0000'0203'0004'0000u);

  std::vector<unsigned char> parameters(kParametersBytesRead, 0xCD);
  put(parameters, 0x60, 40, 2);  // ImagePathName: must not be taken for the command line
  put(parameters, 0x68, 0x1111'0000, 8);
  put(parameters, 0x70, 61, 2);  // CommandLine.Length (odd: its whole units)
  put(parameters, 0x72, 64, 2);
  put(parameters, 0x78, 0x0000'0203'0004'07a0, 8);
  const RemoteText text = command_line_in_parameters(parameters.data());
  EXPECT_EQ(text.address, 0x0000'0203'0004'07a0u);
  EXPECT_EQ(text.length, 60u);
}

TEST(ProcessPriority, TheSdksClassValuesByName) {
  struct Case {
    uint32_t value;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {0x40, "idle"},
      {0x4000, "belowNormal"},
      {0x20, "normal"},
      {0x8000, "aboveNormal"},
      {0x80, "high"},
      {0x100, "realtime"},
      // Not a class: GetPriorityClass's failure, the background-mode flags, a mixture.
      {0, std::nullopt},
      {0x100000, std::nullopt},
      {0x200000, std::nullopt},
      {0x60, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(priority_class_name(c.value), c.name) << std::hex << c.value;
  }
}

// A pid taken by a newer process between the snapshot and the opening is told by its start time.
TEST(ProcessOpened, BelongsToTheListedProcessByItsStartTime) {
  constexpr int64_t kListed = 133'500'000'000'000'000;
  OpenedProcess opened;
  opened.opened = true;
  opened.create_time = kListed;
  struct Case {
    const char* what;
    OpenedProcess opened;
    std::optional<int64_t> listed;
    bool same;
  };
  OpenedProcess newer = opened;
  newer.create_time = kListed + 1;
  OpenedProcess no_time = opened;
  no_time.create_time.reset();
  const Case cases[] = {
      {"the same start", opened, kListed, true},
      {"a newer holder of the pid", newer, kListed, false},
      {"no start time from the opened process", no_time, kListed, true},
      {"none in the snapshot", newer, std::nullopt, true},
      {"not opened: nothing to mix up", OpenedProcess{}, kListed, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opened_is_listed(c.opened, c.listed), c.same) << c.what;
  }
}

}  // namespace
}  // namespace norvane
