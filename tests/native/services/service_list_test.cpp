/*
 * Tests the walk over a raw service list answer and the naming of service codes. Rows are turned
 * into the bytes of an answer, with the texts behind the entry array and pointers counted from a
 * made-up base address; the walk needs that same base to turn the pointers back into offsets. Good
 * answers must give the rows back with UTF-8 names, while damaged ones, made by altering a good
 * answer, its count or its base, must give no result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/service_list.h"

namespace norvane {
namespace {

// Answers of EnumServicesStatusExW (SC_ENUM_PROCESS_INFO) built byte by byte as 64-bit Windows
// writes them: the ENUM_SERVICE_STATUS_PROCESSW array (56 bytes each: two string pointers, the
// nine DWORDs of SERVICE_STATUS_PROCESS, 4 bytes of padding), then the strings, NUL-terminated.
// The builder knows nothing of the walk's own offsets, so that a wrong one there shows here.
constexpr uint64_t kBase = 0x0000'02b4'0001'0000;  // where the buffer lay when it was written
constexpr size_t kEntry = 56;

struct Row {
  std::u16string name, display;
  uint32_t type = 0x10, state = 1, pid = 0;
};

// Writes the low byte first. The width is at most 8, since shifting a 64-bit value by 64 bits or
// more is undefined.
void put(std::vector<unsigned char>& bytes, size_t at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

// The zero fill of resize supplies the two-byte terminator. The result is an offset and not an
// address, because growing the vector may move its storage.
size_t put_text(std::vector<unsigned char>& bytes, const std::u16string& text) {
  const size_t at = bytes.size();
  bytes.resize(at + (text.size() + 1) * 2, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    put(bytes, at + 2 * i, text[i], 2);
  }
  return at;
}

// The entry array has its full size from the start, so the texts land behind it: with two rows the
// first name is at offset 2 * 56 = 112. Each put_text call has finished growing the vector before
// put writes the pointer, because arguments are evaluated before the call.
std::vector<unsigned char> answer(const std::vector<Row>& rows) {
  std::vector<unsigned char> bytes(rows.size() * kEntry, 0xCD);  // padding the system leaves
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const size_t at = i * kEntry;
    put(bytes, at + 0, kBase + put_text(bytes, r.name), 8);     // lpServiceName
    put(bytes, at + 8, kBase + put_text(bytes, r.display), 8);  // lpDisplayName
    put(bytes, at + 16, r.type, 4);                             // dwServiceType
    put(bytes, at + 20, r.state, 4);                            // dwCurrentState
    put(bytes, at + 24, 0x5, 4);                                // dwControlsAccepted
    put(bytes, at + 28, 1077, 4);                               // dwWin32ExitCode
    put(bytes, at + 32, 0, 4);                                  // the service's own exit code
    put(bytes, at + 36, 3, 4);                                  // dwCheckPoint
    put(bytes, at + 40, 2000, 4);                               // dwWaitHint
    put(bytes, at + 44, r.pid, 4);                              // dwProcessId
    put(bytes, at + 48, 0, 4);                                  // dwServiceFlags
  }
  return bytes;
}

std::optional<std::vector<ServiceStatus>> walk(const std::vector<unsigned char>& bytes,
                                               uint32_t count, uint64_t base = kBase) {
  return walk_service_list(bytes.data(), bytes.size(), count, base);
}

TEST(ServiceListWalk, ReadsEveryEntryWithItsNamesStateAndProcess) {
  // The rows reach for the edges: characters that take two and three bytes in UTF-8, a type wider
  // than one byte, an empty display name and the largest 32-bit process id.
  const std::vector<Row> rows = {
      {u"Dhcp", u"DHCP Client", 0x20, 4, 1312},
      {u"norvane_probe", u"norvane probe \u00e9\u4e2d", 0x10, 1, 0},
      {u"Spooler", u"Print Spooler", 0x110, 7, 88},
      {u"x", u"", 0x10, 2, 4294967295u},
  };
  const auto services = walk(answer(rows), static_cast<uint32_t>(rows.size()));
  ASSERT_TRUE(services.has_value());
  // The loop below indexes services by row, so a wrong size has to end the test here.
  ASSERT_EQ(services->size(), rows.size());
  const struct {
    const char* name;
    const char* display;
    uint32_t type, state, pid;
  } expected[] = {{"Dhcp", "DHCP Client", 0x20, 4, 1312},
                  {"norvane_probe", "norvane probe \xc3\xa9\xe4\xb8\xad", 0x10, 1, 0},
                  {"Spooler", "Print Spooler", 0x110, 7, 88},
                  {"x", "", 0x10, 2, 4294967295u}};
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*services)[i].name, expected[i].name);
    EXPECT_EQ((*services)[i].display_name, expected[i].display);
    EXPECT_EQ((*services)[i].service_type, expected[i].type);
    EXPECT_EQ((*services)[i].state, expected[i].state);
    EXPECT_EQ((*services)[i].pid, expected[i].pid);
  }
}

TEST(ServiceListWalk, AnEmptyAnswerIsAnEmptyList) {
  const std::vector<unsigned char> none;
  // data() of an empty vector may be null, so no entries and no bytes must be accepted with such a
  // pointer.
  const auto services = walk_service_list(none.data(), 0, 0, kBase);
  ASSERT_TRUE(services.has_value());
  EXPECT_TRUE(services->empty());
}

TEST(ServiceListWalk, ALoneSurrogateInANameIsReplacedNotRefused) {
  // The z also ends the hex escape, which would swallow a following hex digit. The expected bytes
  // EF BF BD are U+FFFD in UTF-8.
  const auto services = walk(answer({{u"a\xd800z", u"b", 0x10, 4, 9}}), 1);
  ASSERT_TRUE(services.has_value());
  EXPECT_EQ((*services)[0].name, "a\xef\xbf\xbdz");
}

// Each malformed answer is refused whole: a half-read list would show services as missing.
TEST(ServiceListWalk, MalformedAnswersAreRefused) {
  const std::vector<Row> two = {{u"Dhcp", u"DHCP Client", 0x20, 4, 1312},
                                {u"Spooler", u"Print Spooler", 0x10, 1, 0}};
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    uint32_t count;
    uint64_t base;
  };
  std::vector<Case> cases;
  {
    // The two rows make 112 + 10 + 24 + 16 + 28 = 190 bytes. 190 / 56 is 3, so the first case
    // claims 4 entries, which need 224 bytes. With the base lowered by 190, the first name seems
    // to start at 302, past the end.
    const auto bytes = answer(two);
    cases.push_back({"more entries than the bytes hold", bytes,
                     static_cast<uint32_t>(bytes.size() / kEntry + 1), kBase});
    cases.push_back({"a count that overflows a multiplication", bytes, 0xFFFFFFFFu, kBase});
    cases.push_back({"a base above every pointer", bytes, 2, kBase + 0x10000});
    cases.push_back({"a base that puts the names past the end", bytes, 2, kBase - bytes.size()});
  }
  {
    auto bytes = answer(two);
    put(bytes, 0, 0, 8);
    cases.push_back({"a null name pointer", bytes, 2, kBase});
  }
  {
    auto bytes = answer(two);
    // This offset equals the size, the first value that is out of range.
    put(bytes, kEntry + 8, kBase + bytes.size(), 8);
    cases.push_back({"a display name pointer just past the end", bytes, 2, kBase});
  }
  {
    auto bytes = answer(two);
    bytes.resize(bytes.size() - 2);  // the last text loses its terminator
    cases.push_back({"an unterminated last text", bytes, 2, kBase});
  }
  {
    auto bytes = answer(two);
    bytes.push_back(0x41);  // an odd byte after the last terminator: harmless
    ASSERT_TRUE(walk(bytes, 2).has_value());
    // Only one byte is left there, and a UTF-16 unit needs two.
    put(bytes, 8, kBase + bytes.size() - 1, 8);  // a pointer to that lone byte
    cases.push_back({"a text starting at the last, lone byte", bytes, 2, kBase});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(walk_service_list(c.bytes.data(), c.bytes.size(), c.count, c.base).has_value());
  }
}

TEST(ServiceCodes, StatesAndStartTypesHaveTheirNamesAndOthersNone) {
  // One table serves both functions although their ranges differ: states run from 1 to 7 and start
  // types from 0 to 4, so 0 has only a start type and 5 to 7 only a state.
  const struct {
    uint32_t code;
    std::optional<std::string> state, start;
  } cases[] = {
      {0, std::nullopt, "boot"},         {1, "stopped", "system"},
      {2, "startPending", "automatic"},  {3, "stopPending", "manual"},
      {4, "running", "disabled"},        {5, "continuePending", std::nullopt},
      {6, "pausePending", std::nullopt}, {7, "paused", std::nullopt},
      {8, std::nullopt, std::nullopt},   {0xFFFFFFFFu, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(service_state_name(c.code), c.state);
    EXPECT_EQ(service_start_type_name(c.code), c.start);
  }
}

}  // namespace
}  // namespace norvane
