#include "gpu/wmi_client_win.h"

#include <memory>
#include <string>

#include "common/text.h"
#include "common/win_sync.h"
#include "gpu/gpu_compute.h"
#include "gpu/variant_value_win.h"

namespace norvane::gpu {

static_assert(kRpcETooLate == static_cast<int32_t>(RPC_E_TOO_LATE), "RPC_E_TOO_LATE by value");

namespace {

// The one piece of process-wide state of the module, forced by Wine's WMI provider (see
// WmiSequenceLock). Statically initialised, so it is ready before any thread can reach it.
win::SrwMutex wmi_sequence;

Failure hresult_failure(std::string_view step, HRESULT hr) {
  return Failure{hresult_message(step, static_cast<int32_t>(hr))};
}

std::wstring wide(std::string_view text) {
  const std::u16string units = utf8_to_utf16(text);
  return std::wstring(reinterpret_cast<const wchar_t*>(units.data()), units.size());
}

Outcome<CimValue> read_property(IWbemClassObject& object, std::string_view name) {
  const std::wstring wide_name = wide(name);
  Variant value;
  CIMTYPE type = 0;
  const HRESULT hr = object.Get(wide_name.c_str(), 0, value.get(), &type, nullptr);
  if (FAILED(hr)) {
    return hresult_failure("IWbemClassObject::Get(" + std::string(name) + ")", hr);
  }
  return cim_value(static_cast<int32_t>(type), variant_value(value.value()));
}

}  // namespace

VariantValue variant_value(const VARIANT& v) {
  VariantValue value;
  if ((v.vt & (VT_ARRAY | VT_BYREF)) != 0) {
    value.kind = VariantValue::Kind::Other;
    return value;
  }
  const auto as_signed = [&](int64_t n) {
    value.kind = VariantValue::Kind::Signed;
    value.signed_value = n;
  };
  const auto as_unsigned = [&](uint64_t n) {
    value.kind = VariantValue::Kind::Unsigned;
    value.unsigned_value = n;
  };
  switch (v.vt) {
    case VT_EMPTY: value.kind = VariantValue::Kind::Empty; break;
    case VT_NULL: value.kind = VariantValue::Kind::Null; break;
    case VT_BSTR: {
      value.kind = VariantValue::Kind::Text;
      if (v.bstrVal != nullptr) {
        const auto* units = reinterpret_cast<const char16_t*>(v.bstrVal);
        value.text = utf16_to_utf8_replacing(std::u16string_view(units, SysStringLen(v.bstrVal)));
      }
      break;
    }
    case VT_I1: as_signed(static_cast<signed char>(v.cVal)); break;
    case VT_I2: as_signed(v.iVal); break;
    case VT_I4: as_signed(v.lVal); break;
    case VT_INT: as_signed(v.intVal); break;
    case VT_I8: as_signed(v.llVal); break;
    case VT_UI1: as_unsigned(v.bVal); break;
    case VT_UI2: as_unsigned(v.uiVal); break;
    case VT_UI4: as_unsigned(v.ulVal); break;
    case VT_UINT: as_unsigned(v.uintVal); break;
    case VT_UI8: as_unsigned(v.ullVal); break;
    default: value.kind = VariantValue::Kind::Other; break;
  }
  return value;
}

// Taken before the connection to the namespace is made, and released only after the connection
// and every object of its queries are: WmiSequenceLock holds this as its first member and the
// connection after it, and connections are made only by a held lock.
WmiSequenceLock::Held::Held() {
  wmi_sequence.lock();
}

WmiSequenceLock::Held::~Held() {
  wmi_sequence.unlock();
}

WmiSequenceLock::WmiSequenceLock() = default;

Outcome<Done> initialize_com() {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (!co_initialize_succeeded(static_cast<int32_t>(hr))) {
    return hresult_failure("CoInitializeEx", hr);
  }
  hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  if (!co_initialize_security_succeeded(static_cast<int32_t>(hr))) {
    return hresult_failure("CoInitializeSecurity", hr);
  }
  return Done{};
}

Outcome<const WmiConnection*> WmiSequenceLock::connect_namespace(std::string_view name) {
  connection_.reset();
  ComPtr<IWbemLocator> locator;
  HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                locator.receive_void());
  if (FAILED(hr)) {
    return hresult_failure("CoCreateInstance(WbemLocator)", hr);
  }
  const std::wstring wide_name = wide(name);
  const Bstr resource(wide_name.c_str());
  if (!resource) {
    return hresult_failure("SysAllocString", E_OUTOFMEMORY);
  }
  WmiConnection connection;
  hr = locator->ConnectServer(resource.get(), nullptr, nullptr, nullptr,
                              WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr, nullptr,
                              connection.services_.receive());
  if (FAILED(hr)) {
    return hresult_failure("IWbemLocator::ConnectServer", hr);
  }
  hr = CoCreateInstance(CLSID_WbemContext, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemContext,
                        connection.context_.receive_void());
  if (FAILED(hr)) {
    return hresult_failure("CoCreateInstance(WbemContext)", hr);
  }
  hr = CoSetProxyBlanket(connection.services(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                         RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  if (FAILED(hr)) {
    return hresult_failure("CoSetProxyBlanket", hr);
  }
  connection_.emplace(std::move(connection));
  return &*connection_;
}

Outcome<std::vector<VideoControllerRow>> query_video_controllers(const WmiConnection& connection,
                                                                 std::string_view query) {
  const Bstr language(L"WQL");
  const std::wstring wide_query = wide(query);
  const Bstr text(wide_query.c_str());
  if (!language || !text) {
    return hresult_failure("SysAllocString", E_OUTOFMEMORY);
  }
  ComPtr<IEnumWbemClassObject> rows;
  const HRESULT hr = connection.services()->ExecQuery(
      language.get(), text.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
      connection.context(), rows.receive());
  if (FAILED(hr)) {
    return hresult_failure("IWbemServices::ExecQuery", hr);
  }
  // A success without an enumerator would leave nothing to read; a provider that does this is
  // broken, not empty.
  if (!rows) {
    return Failure{"IWbemServices::ExecQuery gave no enumerator"};
  }
  IEnumWbemClassObject& enumerator = *rows.get();
  return read_video_controller_rows([&]() -> Outcome<std::optional<PropertyReader>> {
    // Shared so that the reader, which std::function must be able to copy, keeps the row alive.
    auto object = std::make_shared<ComPtr<IWbemClassObject>>();
    ULONG returned = 0;
    const HRESULT next =
        enumerator.Next(static_cast<LONG>(WBEM_INFINITE), 1, object->receive(), &returned);
    if (FAILED(next)) {
      return hresult_failure("IEnumWbemClassObject::Next", next);
    }
    if (returned == 0 || !*object) {
      return std::optional<PropertyReader>();
    }
    return std::optional<PropertyReader>(
        [object](std::string_view name) { return read_property(*object->get(), name); });
  });
}

}  // namespace norvane::gpu
