#pragma once
#include <js_native_api_types.h>

#include <cstdint>

#include "error.h"

namespace norvane::node {

// The process identifier argument of getProcessInfo: the first argument (undefined when missing,
// further ones ignored) read by napi_get_value_uint32's own rules.
Result<uint32_t> read_process_id_argument(napi_env env, napi_callback_info info);

// The type of an argument or property; undefined for a missing one or when napi_typeof fails.
napi_valuetype type_of(napi_env env, napi_value value);

}  // namespace norvane::node
