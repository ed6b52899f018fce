#include "arguments.h"

#include <string>

#include "napi_host.h"

namespace norvane::node {

Result<uint32_t> read_process_id_argument(napi_env env, napi_callback_info info) {
  const NapiHost& api = napi();
  size_t argc = 1;
  napi_value argv[1] = {nullptr};
  napi_status status = api.napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  if (status != napi_ok) {
    return node_api_error(status, "Failed to initialize napi function call.");
  }
  // With fewer arguments than room, Node-API fills the rest with undefined.
  uint32_t pid = 0;
  status = api.napi_get_value_uint32(env, argv[0], &pid);
  if (status == napi_ok) {
    return pid;
  }
  napi_valuetype type = napi_undefined;
  const napi_status type_status = api.napi_typeof(env, argv[0], &type);
  if (type_status != napi_ok) {
    return node_api_error(type_status, "");
  }
  // The type keeps its table name ("Unknown" for a BigInt); the message says which it was, so
  // that a caller who passed 123n is not left guessing.
  const std::string named = std::string(value_type_name(static_cast<int>(type))) +
                            (type == napi_bigint ? " (a BigInt)" : "");
  return node_api_error(
      status, "Cannot convert a value of type " + named + " to an unsigned 32-bit integer");
}

napi_valuetype type_of(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (value == nullptr || napi().napi_typeof(env, value, &type) != napi_ok) {
    return napi_undefined;
  }
  return type;
}

}  // namespace norvane::node
