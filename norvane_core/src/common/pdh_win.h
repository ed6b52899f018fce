#pragma once
// The PDH (performance counter) entry points the readers use, declared from the documented API,
// with an owner for a query. Windows only; link with pdh.
#include <windows.h>

#include "common/win_resources.h"

extern "C" {

using PDH_STATUS = LONG;
using PDH_HQUERY = HANDLE;
using PDH_HCOUNTER = HANDLE;

struct PDH_FMT_COUNTERVALUE {
  DWORD CStatus;
  union {
    LONG longValue;
    double doubleValue;
    LONGLONG largeValue;
    LPCSTR AnsiStringValue;
    LPCWSTR WideStringValue;
  };
};

__declspec(dllimport) PDH_STATUS WINAPI
    PdhOpenQueryA(LPCSTR szDataSource, DWORD_PTR dwUserData, PDH_HQUERY* phQuery);
__declspec(dllimport) PDH_STATUS WINAPI
    PdhOpenQueryW(LPCWSTR szDataSource, DWORD_PTR dwUserData, PDH_HQUERY* phQuery);
__declspec(dllimport) PDH_STATUS WINAPI
    PdhAddCounterW(PDH_HQUERY hQuery, LPCWSTR szFullCounterPath, DWORD_PTR dwUserData,
                   PDH_HCOUNTER* phCounter);
__declspec(dllimport) PDH_STATUS WINAPI
    PdhAddEnglishCounterW(PDH_HQUERY hQuery, LPCWSTR szFullCounterPath, DWORD_PTR dwUserData,
                          PDH_HCOUNTER* phCounter);
__declspec(dllimport) PDH_STATUS WINAPI PdhRemoveCounter(PDH_HCOUNTER hCounter);

struct PDH_RAW_COUNTER {
  DWORD CStatus;
  FILETIME TimeStamp;
  LONGLONG FirstValue;
  LONGLONG SecondValue;
  DWORD MultiCount;
};

struct PDH_RAW_COUNTER_ITEM_W {
  LPWSTR szName;
  PDH_RAW_COUNTER RawValue;
};

__declspec(dllimport) PDH_STATUS WINAPI
    PdhGetRawCounterArrayW(PDH_HCOUNTER hCounter, LPDWORD lpdwBufferSize, LPDWORD lpdwItemCount,
                           PDH_RAW_COUNTER_ITEM_W* ItemBuffer);
__declspec(dllimport) PDH_STATUS WINAPI PdhCollectQueryData(PDH_HQUERY hQuery);
__declspec(dllimport) PDH_STATUS WINAPI
    PdhGetFormattedCounterValue(PDH_HCOUNTER hCounter, DWORD dwFormat, LPDWORD lpdwType,
                                PDH_FMT_COUNTERVALUE* pValue);
__declspec(dllimport) PDH_STATUS WINAPI PdhCloseQuery(PDH_HQUERY hQuery);
__declspec(dllimport) PDH_STATUS WINAPI
    PdhEnumObjectsA(LPCSTR szDataSource, LPCSTR szMachineName, LPSTR mszObjectList,
                    LPDWORD pcchBufferSize, DWORD dwDetailLevel, BOOL bRefresh);

}  // extern "C"

namespace norvane::win {

constexpr DWORD kPdhFmtDouble = 0x00000200;
constexpr DWORD kPerfDetailNovice = 100;

struct PdhQueryTraits {
  static PDH_HQUERY empty() { return nullptr; }
  static bool valid(PDH_HQUERY q) { return q != nullptr; }
  // Closing a query also removes every counter still attached to it.
  static void release(PDH_HQUERY q) { PdhCloseQuery(q); }
};
using PdhQuery = Unique<PDH_HQUERY, PdhQueryTraits>;

}  // namespace norvane::win
