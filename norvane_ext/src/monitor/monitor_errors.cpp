/*
 * Builds JavaScript error objects that carry a code and a message through Node-API. make_error
 * does the work for the others; throw_error also raises the result, while failure_error and
 * closed_error only return theirs, leaving its use to the caller.
 */
#include "monitor/monitor_errors.h"

#include "napi_host.h"

namespace norvane::ext {

napi_value make_error(napi_env env, ErrorKind kind, const char* code, const std::string& message) {
  napi_value code_value = nullptr;
  napi_value message_value = nullptr;
  napi_value error = nullptr;
  if (node::napi().napi_create_string_utf8(env, code, kNullTerminated, &code_value) != napi_ok ||
      node::napi().napi_create_string_utf8(env, message.data(), message.size(), &message_value) !=
          napi_ok) {
    return nullptr;
  }
  // Starting from a failure means a kind that matches no case gives nullptr instead of an unset
  // error.
  napi_status status = napi_generic_failure;
  switch (kind) {
    case ErrorKind::Error:
      status = node::napi().napi_create_error(env, code_value, message_value, &error);
      break;
    case ErrorKind::TypeError:
      status = node::napi().napi_create_type_error(env, code_value, message_value, &error);
      break;
    case ErrorKind::RangeError:
      status = node::napi().napi_create_range_error(env, code_value, message_value, &error);
      break;
  }
  return status == napi_ok ? error : nullptr;
}

napi_value throw_error(napi_env env, ErrorKind kind, const char* code, const std::string& message) {
  // When the error cannot be built, nothing is thrown here. The result is nullptr either way, so a
  // callback can return this call directly.
  if (napi_value error = make_error(env, kind, code, message)) {
    node::napi().napi_throw(env, error);
  }
  return nullptr;
}

napi_value failure_error(napi_env env, const std::string& message) {
  return make_error(env, ErrorKind::Error, kReadingFailed, message);
}

napi_value closed_error(napi_env env) {
  return make_error(env, ErrorKind::Error, kMonitorClosed,
                    "The monitor has been closed; create another with createMonitor()");
}

}  // namespace norvane::ext
