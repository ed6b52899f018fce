#pragma once
// Conversion of records into JavaScript values. A record of the JavaScript form declares its
// fields once, in order, with NORVANE_FIELD; the converter walks that declaration, so the property
// names, their order and the kinds of their values all come from that one list.
//
//   struct JsExample {
//     std::string name;
//     std::optional<double> share;  // left out of the object when absent
//     static constexpr auto fields() {
//       return std::make_tuple(NORVANE_FIELD(JsExample, name), NORVANE_FIELD(JsExample, share));
//     }
//   };
//
// Value kinds: std::string (text), uint32_t and uint8_t (number), double (number), bool (boolean),
// DateTime (Date), std::optional of double, uint32_t, std::string, DateTime, a record or a list
// (the value or no property), a record (object) and std::vector of records (array). Anything else is refused at
// compile time, so no 64-bit integer or float can reach JavaScript by accident.
#include <js_native_api_types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/date_time.h"
#include "error.h"

namespace norvane::node {

template <typename Record, typename Member>
struct Field {
  const char* name;
  Member Record::*member;
};

// The property name is the member's own name, so the two cannot drift apart.
#define NORVANE_FIELD(Record, member)                        \
  ::norvane::node::Field<Record, decltype(Record::member)> { \
#member, &Record::member                                 \
  }

// The primitive steps; each failure carries the message of its step.
Result<napi_value> make_text(napi_env env, const std::string& text);
Result<napi_value> make_uint32(napi_env env, uint32_t value);
Result<napi_value> make_double(napi_env env, double value);
Result<napi_value> make_date(napi_env env, const DateTime& value);
Result<napi_value> make_null(napi_env env);
Result<napi_value> make_bool(napi_env env, bool value);
Result<napi_value> make_object(napi_env env);
Result<napi_value> make_array(napi_env env, size_t length);
std::optional<NodeApiError> set_property(napi_env env, napi_value object, const char* name,
                                         napi_value value);
std::optional<NodeApiError> set_element(napi_env env, napi_value array, uint32_t index,
                                        napi_value value);

namespace detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsList : std::false_type {};
template <typename T>
struct IsList<std::vector<T>> : std::true_type {};

template <typename T, typename = void>
struct IsRecord : std::false_type {};
template <typename T>
struct IsRecord<T, std::void_t<decltype(T::fields())>> : std::true_type {};

template <typename T>
constexpr bool kAlwaysFalse = false;

}  // namespace detail

template <typename T>
Result<napi_value> make_value(napi_env env, const T& value);

// A list becomes an array made at its full length first, then each element is converted and
// stored at its index in list order, so that JavaScript sees the records in the collector's order.
template <typename T>
Result<napi_value> convert_list(napi_env env, const std::vector<T>& list) {
  static_assert(detail::IsRecord<T>::value, "a list holds records only");
  const Result<napi_value> array = make_array(env, list.size());
  if (!array.ok()) {
    return array;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const Result<napi_value> element = make_value(env, list[i]);
    if (!element.ok()) {
      return element;
    }
    if (auto failure = set_element(env, array.value(), static_cast<uint32_t>(i), element.value())) {
      return *failure;
    }
  }
  return array;
}

// A record becomes a fresh object with one property per field, set in declaration order (so the
// keys enumerate in that order); an absent optional field is left out rather than set to
// undefined, so `in` and Object.keys do not see it. The first failing step ends the conversion
// and its error is the result: no half-filled object reaches JavaScript.
template <typename R>
Result<napi_value> convert_record(napi_env env, const R& record) {
  const Result<napi_value> object = make_object(env);
  if (!object.ok()) {
    return object;
  }
  std::optional<NodeApiError> failure;
  const auto set_field = [&](const auto& field) {
    const auto& member = record.*(field.member);
    using Member = std::remove_cv_t<std::remove_reference_t<decltype(member)>>;
    std::optional<Result<napi_value>> made;
    if constexpr (detail::IsOptional<Member>::value) {
      using Inner = typename Member::value_type;
      static_assert(std::is_same_v<Member, std::optional<double>> ||
                        std::is_same_v<Member, std::optional<uint32_t>> ||
                        std::is_same_v<Member, std::optional<std::string>> ||
                        std::is_same_v<Member, std::optional<DateTime>> ||
                        detail::IsRecord<Inner>::value || detail::IsList<Inner>::value,
                    "only numbers, texts, dates, records and lists can be optional");
      if (!member) {
        return true;
      }
      made = make_value(env, *member);
    } else {
      made = make_value(env, member);
    }
    if (!made->ok()) {
      failure = made->error();
      return false;
    }
    failure = set_property(env, object.value(), field.name, made->value());
    return !failure;
  };
  std::apply([&](const auto&... field) { (set_field(field) && ...); }, R::fields());
  if (failure) {
    return *failure;
  }
  return object;
}

template <typename T>
Result<napi_value> make_value(napi_env env, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return make_text(env, value);
  } else if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, uint8_t>) {
    return make_uint32(env, value);
  } else if constexpr (std::is_same_v<T, double>) {
    return make_double(env, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return make_bool(env, value);
  } else if constexpr (std::is_same_v<T, DateTime>) {
    return make_date(env, value);
  } else if constexpr (detail::IsList<T>::value) {
    return convert_list(env, value);
  } else if constexpr (detail::IsRecord<T>::value) {
    return convert_record(env, value);
  } else {
    static_assert(detail::kAlwaysFalse<T>, "not a value kind of the JavaScript form");
  }
}

// An absent record (nothing found to describe) becomes null, never an empty object.
template <typename R>
Result<napi_value> convert_optional_record(napi_env env, const std::optional<R>& record) {
  return record ? convert_record(env, *record) : make_null(env);
}

}  // namespace norvane::node
