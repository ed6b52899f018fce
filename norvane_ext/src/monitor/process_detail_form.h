#pragma once
// The JavaScript form of getProcessDetail's record: counts and byte counts as doubles, the start
// time as a Date, every figure the system did not give (or that needs a handle the system
// refused) left out.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "common/date_time.h"
#include "convert.h"
#include "monitor/process_detail_sample.h"

namespace norvane::ext {

struct JsProcessDetail {
  uint32_t pid = 0;
  std::optional<std::string> commandLine, executablePath, user, domain, priorityClass;
  std::optional<DateTime> startTime;
  std::optional<double> pageFaults, privateBytes, readBytes, writeBytes, readOperations,
      writeOperations, otherOperations, otherBytes;
  std::optional<uint32_t> handles, threads;
  bool accessDenied = false;
  static constexpr auto fields() {
    return std::make_tuple(
        NORVANE_FIELD(JsProcessDetail, pid), NORVANE_FIELD(JsProcessDetail, commandLine),
        NORVANE_FIELD(JsProcessDetail, executablePath), NORVANE_FIELD(JsProcessDetail, user),
        NORVANE_FIELD(JsProcessDetail, domain), NORVANE_FIELD(JsProcessDetail, priorityClass),
        NORVANE_FIELD(JsProcessDetail, startTime), NORVANE_FIELD(JsProcessDetail, pageFaults),
        NORVANE_FIELD(JsProcessDetail, privateBytes), NORVANE_FIELD(JsProcessDetail, readBytes),
        NORVANE_FIELD(JsProcessDetail, writeBytes), NORVANE_FIELD(JsProcessDetail, readOperations),
        NORVANE_FIELD(JsProcessDetail, writeOperations),
        NORVANE_FIELD(JsProcessDetail, otherOperations), NORVANE_FIELD(JsProcessDetail, otherBytes),
        NORVANE_FIELD(JsProcessDetail, handles), NORVANE_FIELD(JsProcessDetail, threads),
        NORVANE_FIELD(JsProcessDetail, accessDenied));
  }
};

JsProcessDetail to_js_form(const monitor::ProcessDetailSample& detail);

}  // namespace norvane::ext
