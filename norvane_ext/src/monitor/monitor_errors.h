#pragma once
// The errors the monitor's binding raises or settles Promises with, each with a stable code.
#include <js_native_api_types.h>

#include <cstdint>
#include <string>

#include "error.h"

namespace norvane::ext {

// The length that tells Node-API a text ends at its NUL (NAPI_AUTO_LENGTH of js_native_api.h,
// which this binding does not include: its entry points are resolved at load).
constexpr size_t kNullTerminated = SIZE_MAX;

enum class ErrorKind { Error, TypeError, RangeError };

// A fresh error object with `code`; null when even that could not be made.
napi_value make_error(napi_env env, ErrorKind kind, const char* code, const std::string& message);

// Throws one; returns null for the callback to return.
napi_value throw_error(napi_env env, ErrorKind kind, const char* code, const std::string& message);

// A reading that failed on the sampling thread.
napi_value failure_error(napi_env env, const std::string& message);

// A call on a monitor that has been closed.
napi_value closed_error(napi_env env);

constexpr const char* kInvalidArg = "ERR_NORVANE_INVALID_ARG";
constexpr const char* kMonitorClosed = "ERR_NORVANE_MONITOR_CLOSED";
constexpr const char* kReadingFailed = "ERR_NORVANE_READING_FAILED";

}  // namespace norvane::ext
