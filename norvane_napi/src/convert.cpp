/*
 * Wraps single Node-API calls so that each yields a JavaScript handle or a NodeApiError naming the
 * failed step, and throws nothing into JavaScript itself. The makers fetch the function table
 * through napi(), let the host fill a local handle, then pass status and handle through one shared
 * check. The setters store finished handles in a container made earlier. The templates in
 * convert.h chain both kinds and stop at the first failure.
 */
#include "convert.h"

#include <cstring>

#include "date_time_ms.h"
#include "napi_host.h"

namespace norvane::node {
namespace {

// The handle counts only when status is napi_ok. Callers store the status in its own statement
// first: with the call nested in the argument list, value could be copied before the host filled
// it.
Result<napi_value> made_or(napi_status status, napi_value value, const char* message) {
  if (status != napi_ok) {
    return node_api_error(status, message);
  }
  return value;
}

}  // namespace

Result<napi_value> make_text(napi_env env, const std::string& text) {
  napi_value value = nullptr;
  // The explicit length keeps embedded NUL bytes, which a NUL-terminated read would cut off.
  const napi_status status = napi().napi_create_string_utf8(env, text.data(), text.size(), &value);
  return made_or(status, value, "Failed to convert a text value to a JavaScript string");
}

Result<napi_value> make_uint32(napi_env env, uint32_t number) {
  napi_value value = nullptr;
  const napi_status status = napi().napi_create_uint32(env, number, &value);
  return made_or(status, value,
                 "Failed to convert an unsigned 32-bit integer to a JavaScript number");
}

Result<napi_value> make_double(napi_env env, double number) {
  napi_value value = nullptr;
  const napi_status status = napi().napi_create_double(env, number, &value);
  return made_or(status, value, "Failed to convert a double to a JavaScript number");
}

Result<napi_value> make_date(napi_env env, const DateTime& date) {
  napi_value value = nullptr;
  // Node-API takes the time as a double, exact for whole numbers up to 2^53, beyond the 8.64e15 ms
  // limit of a JavaScript Date.
  const auto ms = static_cast<double>(date_time_to_ms(date));
  const napi_status status = napi().napi_create_date(env, ms, &value);
  return made_or(status, value, "Failed to convert a date-time to a JavaScript Date");
}

Result<napi_value> make_null(napi_env env) {
  napi_value value = nullptr;
  const napi_status status = napi().napi_get_null(env, &value);
  return made_or(status, value, "Failed to create the JavaScript null value");
}

Result<napi_value> make_bool(napi_env env, bool flag) {
  napi_value value = nullptr;
  const napi_status status = napi().napi_get_boolean(env, flag, &value);
  return made_or(status, value, "Failed to convert a flag to a JavaScript boolean");
}

Result<napi_value> make_object(napi_env env) {
  napi_value value = nullptr;
  const napi_status status = napi().napi_create_object(env, &value);
  return made_or(status, value, "Failed to create napi Object");
}

Result<napi_value> make_array(napi_env env, size_t length) {
  napi_value value = nullptr;
  const napi_status status = napi().napi_create_array_with_length(env, length, &value);
  return made_or(status, value, "Failed to create napi Array");
}

// An empty optional means success, so a result that tests true is a failure.
std::optional<NodeApiError> set_property(napi_env env, napi_value object, const char* name,
                                         napi_value value) {
  const NapiHost& api = napi();
  napi_value key = nullptr;
  // The name must be NUL-terminated, since strlen measures it.
  napi_status status = api.napi_create_string_utf8(env, name, std::strlen(name), &key);
  if (status != napi_ok) {
    return node_api_error(status, std::string("Failed to create property key with `") + name + "`");
  }
  status = api.napi_set_property(env, object, key, value);
  if (status != napi_ok) {
    return node_api_error(status, std::string("Failed to set property with field `") + name + "`");
  }
  return std::nullopt;
}

std::optional<NodeApiError> set_element(napi_env env, napi_value array, uint32_t index,
                                        napi_value value) {
  const napi_status status = napi().napi_set_element(env, array, index, value);
  if (status != napi_ok) {
    return node_api_error(status,
                          "Failed to set element with index `" + std::to_string(index) + "`");
  }
  return std::nullopt;
}

}  // namespace norvane::node
