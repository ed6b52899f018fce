#pragma once
// The ntdll entry points the readers use (the process list, the monitor's processor times, one
// process's command line), with their exact signatures, resolved once at run time from the ntdll
// every process has mapped (the import library of ntdll is not part of every tool chain, and the
// Ex form is missing before Windows 7). Windows only.
#include <windows.h>

namespace norvane::win {

using NtStatus = LONG;

// NTSTATUS NtQuerySystemInformation(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG)
using NtQuerySystemInformationFn = NtStatus(NTAPI*)(ULONG information_class, PVOID information,
                                                    ULONG information_length, PULONG return_length);
// NTSTATUS NtQuerySystemInformationEx(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PVOID, ULONG,
// PULONG): the input buffer names the processor group for the per-processor classes.
using NtQuerySystemInformationExFn = NtStatus(NTAPI*)(ULONG information_class, PVOID input_buffer,
                                                      ULONG input_length, PVOID information,
                                                      ULONG information_length,
                                                      PULONG return_length);

// NTSTATUS NtQueryInformationProcess(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG): one
// process's command line, and its PEB's address.
using NtQueryInformationProcessFn = NtStatus(NTAPI*)(HANDLE process, ULONG information_class,
                                                     PVOID information, ULONG information_length,
                                                     PULONG return_length);

struct NtSystemInformation {
  NtQuerySystemInformationFn query = nullptr;
  NtQuerySystemInformationExFn query_ex = nullptr;  // null where the system lacks it
  NtQueryInformationProcessFn query_process = nullptr;
};

// Resolved once per process by a thread-safe static initialisation and never written afterwards
// (the addresses belong to ntdll, which is never unloaded).
const NtSystemInformation& nt_system_information();

constexpr ULONG kSystemProcessInformation = 5;
constexpr ULONG kSystemProcessorPerformanceInformation = 8;
constexpr ULONG kSystemProcessorIdleInformation = 42;
constexpr ULONG kProcessBasicInformation = 0;
constexpr ULONG kProcessCommandLineInformation = 60;
constexpr NtStatus kStatusInfoLengthMismatch = static_cast<NtStatus>(0xC0000004L);
constexpr NtStatus kStatusBufferTooSmall = static_cast<NtStatus>(0xC0000023L);
// What a reader reports for an entry point ntdll lacks.
constexpr NtStatus kStatusNotImplemented = static_cast<NtStatus>(0xC0000002L);

}  // namespace norvane::win
