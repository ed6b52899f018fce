#pragma once
// The Node-API functions the module uses, with their exact signatures, resolved at load from the
// host executable (node.exe exports them). Resolving at run time keeps the .node free of any
// import from the host, so it loads in any Node-API host whatever its executable is called.
#include <js_native_api_types.h>

namespace norvane::node {

// X(name, parameters...) for every entry point; each returns napi_status.
#define NORVANE_NAPI_FUNCTIONS(X)                                                              \
  X(napi_create_function, napi_env env, const char* utf8name, size_t length, napi_callback cb, \
    void* data, napi_value* result)                                                            \
  X(napi_set_named_property, napi_env env, napi_value object, const char* utf8name,            \
    napi_value value)                                                                          \
  X(napi_create_object, napi_env env, napi_value* result)                                      \
  X(napi_create_string_utf8, napi_env env, const char* str, size_t length, napi_value* result) \
  X(napi_set_property, napi_env env, napi_value object, napi_value key, napi_value value)      \
  X(napi_create_uint32, napi_env env, uint32_t value, napi_value* result)                      \
  X(napi_create_double, napi_env env, double value, napi_value* result)                        \
  X(napi_create_date, napi_env env, double time, napi_value* result)                           \
  X(napi_create_array_with_length, napi_env env, size_t length, napi_value* result)            \
  X(napi_set_element, napi_env env, napi_value object, uint32_t index, napi_value value)       \
  X(napi_get_null, napi_env env, napi_value* result)                                           \
  X(napi_get_cb_info, napi_env env, napi_callback_info cbinfo, size_t* argc, napi_value* argv, \
    napi_value* this_arg, void** data)                                                         \
  X(napi_get_value_uint32, napi_env env, napi_value value, uint32_t* result)                   \
  X(napi_typeof, napi_env env, napi_value value, napi_valuetype* result)                       \
  X(napi_is_exception_pending, napi_env env, bool* result)                                     \
  X(napi_get_and_clear_last_exception, napi_env env, napi_value* result)                       \
  X(napi_throw, napi_env env, napi_value error)                                                \
  X(napi_create_error, napi_env env, napi_value code, napi_value msg, napi_value* result)      \
  X(napi_get_boolean, napi_env env, bool value, napi_value* result)

struct NapiHost {
#define NORVANE_NAPI_POINTER(name, ...) napi_status(NAPI_CDECL* name)(__VA_ARGS__) = nullptr;
  NORVANE_NAPI_FUNCTIONS(NORVANE_NAPI_POINTER)
#undef NORVANE_NAPI_POINTER

  // True when every entry point was found; the module defines nothing otherwise.
  bool complete = false;
};

// The host's entry points. Resolved once per process, on first use, by a thread-safe
// initialisation: the addresses belong to the host executable and never change, so every
// environment and worker thread can share them. Nothing in the table is ever written afterwards.
const NapiHost& napi();

}  // namespace norvane::node
