#pragma once
// The Node-API functions both binaries use, with their exact signatures, resolved at load from the
// host executable (node.exe exports them). Resolving at run time keeps each .node free of any
// import from the host, so it loads in any Node-API host whatever its executable is called.
// One table for both: the nine functions' binary needs only the first list, the extension also
// the second (promises, thread-safe functions, wrapped objects, per-environment data).
#include <js_native_api_types.h>
#include <node_api_types.h>

namespace norvane::node {

// X(name, parameters...) for every entry point; each returns napi_status. What the nine
// functions' binary uses:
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

// What the extension uses beyond them. Append new entry points at the end of the list.
#define NORVANE_NAPI_EXTENSION_FUNCTIONS(X)                                                        \
  X(napi_get_undefined, napi_env env, napi_value* result)                                          \
  X(napi_get_global, napi_env env, napi_value* result)                                             \
  X(napi_create_int64, napi_env env, int64_t value, napi_value* result)                            \
  X(napi_create_array, napi_env env, napi_value* result)                                           \
  X(napi_get_value_double, napi_env env, napi_value value, double* result)                         \
  X(napi_get_value_int64, napi_env env, napi_value value, int64_t* result)                         \
  X(napi_get_value_bool, napi_env env, napi_value value, bool* result)                             \
  X(napi_get_value_string_utf8, napi_env env, napi_value value, char* buf, size_t bufsize,         \
    size_t* result)                                                                                \
  X(napi_get_named_property, napi_env env, napi_value object, const char* utf8name,                \
    napi_value* result)                                                                            \
  X(napi_has_named_property, napi_env env, napi_value object, const char* utf8name, bool* result)  \
  X(napi_get_element, napi_env env, napi_value object, uint32_t index, napi_value* result)         \
  X(napi_get_array_length, napi_env env, napi_value value, uint32_t* result)                       \
  X(napi_is_array, napi_env env, napi_value value, bool* result)                                   \
  X(napi_call_function, napi_env env, napi_value recv, napi_value func, size_t argc,               \
    const napi_value* argv, napi_value* result)                                                    \
  X(napi_create_type_error, napi_env env, napi_value code, napi_value msg, napi_value* result)     \
  X(napi_create_range_error, napi_env env, napi_value code, napi_value msg, napi_value* result)    \
  X(napi_create_promise, napi_env env, napi_deferred* deferred, napi_value* promise)               \
  X(napi_resolve_deferred, napi_env env, napi_deferred deferred, napi_value resolution)            \
  X(napi_reject_deferred, napi_env env, napi_deferred deferred, napi_value rejection)              \
  X(napi_create_threadsafe_function, napi_env env, napi_value func, napi_value async_resource,     \
    napi_value async_resource_name, size_t max_queue_size, size_t initial_thread_count,            \
    void* thread_finalize_data, napi_finalize thread_finalize_cb, void* context,                   \
    napi_threadsafe_function_call_js call_js_cb, napi_threadsafe_function* result)                 \
  X(napi_call_threadsafe_function, napi_threadsafe_function func, void* data,                      \
    napi_threadsafe_function_call_mode is_blocking)                                                \
  X(napi_acquire_threadsafe_function, napi_threadsafe_function func)                               \
  X(napi_release_threadsafe_function, napi_threadsafe_function func,                               \
    napi_threadsafe_function_release_mode mode)                                                    \
  X(napi_ref_threadsafe_function, napi_env env, napi_threadsafe_function func)                     \
  X(napi_unref_threadsafe_function, napi_env env, napi_threadsafe_function func)                   \
  X(napi_define_class, napi_env env, const char* utf8name, size_t length,                          \
    napi_callback constructor, void* data, size_t property_count,                                  \
    const napi_property_descriptor* properties, napi_value* result)                                \
  X(napi_wrap, napi_env env, napi_value js_object, void* native_object, napi_finalize finalize_cb, \
    void* finalize_hint, napi_ref* result)                                                         \
  X(napi_unwrap, napi_env env, napi_value js_object, void** result)                                \
  X(napi_remove_wrap, napi_env env, napi_value js_object, void** result)                           \
  X(napi_create_external, napi_env env, void* data, napi_finalize finalize_cb,                     \
    void* finalize_hint, napi_value* result)                                                       \
  X(napi_get_value_external, napi_env env, napi_value value, void** result)                        \
  X(napi_create_reference, napi_env env, napi_value value, uint32_t initial_refcount,              \
    napi_ref* result)                                                                              \
  X(napi_delete_reference, napi_env env, napi_ref ref)                                             \
  X(napi_get_reference_value, napi_env env, napi_ref ref, napi_value* result)                      \
  X(napi_add_env_cleanup_hook, napi_env env, void(NAPI_CDECL * fun)(void* arg), void* arg)         \
  X(napi_remove_env_cleanup_hook, napi_env env, void(NAPI_CDECL * fun)(void* arg), void* arg)      \
  X(napi_set_instance_data, napi_env env, void* data, napi_finalize finalize_cb,                   \
    void* finalize_hint)                                                                           \
  X(napi_get_instance_data, napi_env env, void** data)                                             \
  X(napi_open_handle_scope, napi_env env, napi_handle_scope* result)                               \
  X(napi_close_handle_scope, napi_env env, napi_handle_scope scope)                                \
  X(napi_adjust_external_memory, napi_env env, int64_t change_in_bytes, int64_t* adjusted_value)   \
  X(napi_is_date, napi_env env, napi_value value, bool* is_date)                                   \
  X(napi_get_date_value, napi_env env, napi_value value, double* result)

struct NapiHost {
#define NORVANE_NAPI_POINTER(name, ...) napi_status(NAPI_CDECL* name)(__VA_ARGS__) = nullptr;
  NORVANE_NAPI_FUNCTIONS(NORVANE_NAPI_POINTER)
  NORVANE_NAPI_EXTENSION_FUNCTIONS(NORVANE_NAPI_POINTER)
#undef NORVANE_NAPI_POINTER

  // True when every entry point of the first list was found: the nine functions' binary defines
  // nothing otherwise.
  bool complete = false;
  // True when the second list's were found too: the extension defines nothing otherwise.
  bool extension_complete = false;
};

// The host's entry points. Resolved once per process, on first use, by a thread-safe
// initialisation: the addresses belong to the host executable and never change, so every
// environment and worker thread can share them. Nothing in the table is ever written afterwards.
const NapiHost& napi();

}  // namespace norvane::node
