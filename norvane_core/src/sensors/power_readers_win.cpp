/*
 * Asks Windows for the machine's power status and for the raw answers of each battery driver,
 * leaving their interpretation to the caller. For batteries, read_battery_answers walks the device
 * interfaces, interface_path turns each into a path that can be opened, and battery_answer sends
 * the driver its queries through control. The tag has to come first, because every later query
 * carries it. A battery that fails at the path, the open or the tag is skipped without ending the
 * walk, while a later failed query costs only its own field.
 */
#include <windows.h>
#include <setupapi.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "common/debug_win.h"
#include "common/text.h"
#include "common/win_resources.h"
#include "sensors/power_readers.h"

namespace norvane::sensors {
namespace {

// The battery device class ({72631E54-78A4-11D0-BCF7-00AA00B7B32A}), whose interfaces are the
// batteries' drivers.
constexpr GUID kBatteryClass = {
    0x72631e54, 0x78a4, 0x11d0, {0xbc, 0xf7, 0x00, 0xaa, 0x00, 0xb7, 0xb3, 0x2a}};

// The battery driver's controls: FILE_DEVICE_BATTERY (0x29), read access (1), buffered (0).
constexpr DWORD battery_control(DWORD function) {
  // The low two bits, left at zero, are the transfer method. Function 0x10 gives 0x290000 | 0x4000
  // | 0x40 = 0x294040.
  return (0x29u << 16) | (1u << 14) | (function << 2);
}
constexpr DWORD kQueryTag = battery_control(0x10);
constexpr DWORD kQueryInformation = battery_control(0x11);
constexpr DWORD kQueryStatus = battery_control(0x13);

// BATTERY_QUERY_INFORMATION_LEVEL values.
constexpr ULONG kBatteryInformation = 0;
constexpr ULONG kBatteryDeviceName = 4;

struct QueryInformation {  // BATTERY_QUERY_INFORMATION
  ULONG tag;
  ULONG level;
  LONG atRate;
};
struct WaitStatus {  // BATTERY_WAIT_STATUS: zero waits, the status as it is
  ULONG tag;
  ULONG timeout;
  ULONG powerState;
  ULONG lowCapacity;
  ULONG highCapacity;
};

struct DeviceInfoTraits {
  static HDEVINFO empty() { return INVALID_HANDLE_VALUE; }
  // SetupDiGetClassDevsW reports failure as INVALID_HANDLE_VALUE rather than null, so a plain null
  // test would take a failed call for a list.
  static bool valid(HDEVINFO d) { return d != nullptr && d != INVALID_HANDLE_VALUE; }
  static void release(HDEVINFO d) { SetupDiDestroyDeviceInfoList(d); }
};
using DeviceInfoList = win::Unique<HDEVINFO, DeviceInfoTraits>;

// The bytes a control answered, empty when it failed.
std::vector<unsigned char> control(HANDLE device, DWORD code, const void* in, DWORD in_size,
                                   DWORD out_size) {
  std::vector<unsigned char> out(out_size);
  DWORD got = 0;
  if (!DeviceIoControl(device, code, const_cast<void*>(in), in_size, out.data(), out_size, &got,
                       nullptr)) {
    return {};
  }
  // Cut to what the driver really wrote, so that callers can recognise a short answer by its size
  // instead of reading the zero padding as data.
  out.resize(got);
  return out;
}

std::optional<std::wstring> interface_path(HDEVINFO list, SP_DEVICE_INTERFACE_DATA& data) {
  DWORD bytes = 0;
  // This first call passes no buffer and is expected to fail; it is made only for the size it
  // leaves in bytes, which is why its result is ignored and the size is checked instead.
  SetupDiGetDeviceInterfaceDetailW(list, &data, nullptr, 0, &bytes, nullptr);
  if (bytes < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
    return std::nullopt;
  }
  // Elements of uint64_t give the structure an aligned start, which a buffer of wchar_t would not
  // promise. The count rounds up: 100 bytes need (100 + 7) / 8 = 13 elements, or 104 bytes.
  std::vector<uint64_t> buffer((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
  // cbSize is the size of the fixed structure, not of the buffer with the path behind it; the call
  // refuses other values.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (!SetupDiGetDeviceInterfaceDetailW(list, &data, detail, bytes, nullptr, nullptr)) {
    return std::nullopt;
  }
  return std::wstring(detail->DevicePath);
}

std::optional<BatteryAnswer> battery_answer(const std::wstring& path) {
  const win::UniqueHandle device(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!device) {
    win::debug_fallback("battery", "CreateFileW", GetLastError());
    return std::nullopt;
  }
  // A wait of zero milliseconds makes the driver answer at once, where a longer one could block on
  // an empty slot until a battery arrives.
  const ULONG wait = 0;
  const auto tag_bytes = control(device.get(), kQueryTag, &wait, sizeof(wait), sizeof(ULONG));
  if (tag_bytes.size() != sizeof(ULONG)) {
    return std::nullopt;
  }
  ULONG tag = 0;
  std::memcpy(&tag, tag_bytes.data(), sizeof(tag));
  if (tag == 0) {  // BATTERY_TAG_INVALID: no battery in the slot
    return std::nullopt;
  }
  BatteryAnswer answer;
  // The tag ties the query to the battery found above. If that battery is swapped in the meantime,
  // its tag no longer holds and the query fails rather than mixing two batteries in one answer.
  const QueryInformation information{tag, kBatteryInformation, 0};
  answer.information = control(device.get(), kQueryInformation, &information, sizeof(information),
                               kBatteryInformationBytes);
  const QueryInformation name{tag, kBatteryDeviceName, 0};
  const auto name_bytes =
      control(device.get(), kQueryInformation, &name, sizeof(name), 256 * sizeof(wchar_t));
  if (name_bytes.size() >= sizeof(char16_t)) {
    // The division drops an odd trailing byte. The text then ends at the first NUL, or runs to the
    // end of the answer when there is none, since find then returns npos and substr keeps
    // everything.
    std::u16string_view text(reinterpret_cast<const char16_t*>(name_bytes.data()),
                             name_bytes.size() / sizeof(char16_t));
    text = text.substr(0, text.find(u'\0'));
    answer.name = utf16_to_utf8_replacing(text);
  }
  const WaitStatus status{tag, 0, 0, 0, 0};
  answer.status = control(device.get(), kQueryStatus, &status, sizeof(status), kBatteryStatusBytes);
  return answer;
}

}  // namespace

std::optional<PowerStatusAnswer> read_power_status() {
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) {
    win::debug_fallback("power", "GetSystemPowerStatus", GetLastError());
    return std::nullopt;
  }
  return PowerStatusAnswer{status.ACLineStatus, status.BatteryFlag, status.BatteryLifePercent,
                           static_cast<uint32_t>(status.BatteryLifeTime)};
}

std::vector<BatteryAnswer> read_battery_answers() {
  std::vector<BatteryAnswer> list;
  const DeviceInfoList devices(SetupDiGetClassDevsW(&kBatteryClass, nullptr, nullptr,
                                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  if (!devices) {
    win::debug_fallback("battery", "SetupDiGetClassDevsW", GetLastError());
    return list;
  }
  // No machine has more batteries than this; the bound keeps a broken list from being walked for
  // ever.
  for (DWORD index = 0; index < 16; ++index) {
    SP_DEVICE_INTERFACE_DATA data{};
    // SetupDi checks cbSize to know the structure's version, so it must be set before the call.
    data.cbSize = sizeof(data);
    if (!SetupDiEnumDeviceInterfaces(devices.get(), nullptr, &kBatteryClass, index, &data)) {
      break;  // ERROR_NO_MORE_ITEMS, or a list that cannot be walked further
    }
    // Skipped devices still use up an index, so a battery's place in the returned list can be
    // lower than its index in the enumeration.
    if (const auto path = interface_path(devices.get(), data)) {
      if (auto answer = battery_answer(*path)) {
        list.push_back(std::move(*answer));
      }
    }
  }
  return list;
}

}  // namespace norvane::sensors
