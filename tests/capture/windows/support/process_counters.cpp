#include "capture/windows/support/process_counters.h"

#include <windows.h>
// psapi.h and tlhelp32.h need windows.h first.
#include <psapi.h>
#include <tlhelp32.h>

#include <vector>

namespace capture::testing_support {

namespace {

// The system handle table as NtQuerySystemInformation(SystemHandleInformation) fills it under
// Wine (the one system where it is read: Windows answers GetProcessHandleCount itself).
struct THandleEntry {
  ULONG OwnerPid;
  BYTE ObjectType;
  BYTE HandleFlags;
  USHORT HandleValue;
  PVOID ObjectPointer;
  ULONG AccessMask;
};
struct THandleTable {
  ULONG Count;
  THandleEntry Handles[1];
};

constexpr int kSystemHandleInformation = 16;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

using TQuerySystemInformation = LONG(NTAPI*)(int, PVOID, ULONG, PULONG);

std::int64_t HandlesInSystemTable() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto query = ntdll ? reinterpret_cast<TQuerySystemInformation>(reinterpret_cast<void*>(
                           GetProcAddress(ntdll, "NtQuerySystemInformation")))
                     : nullptr;
  if (!query)
    return -1;
  std::vector<std::uint8_t> buffer(256 * 1024);
  for (;;) {
    ULONG needed = 0;
    const LONG status =
        query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kStatusInfoLengthMismatch && buffer.size() < (256u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (status != 0)
      return -1;
    break;
  }
  const auto* table = reinterpret_cast<const THandleTable*>(buffer.data());
  const std::size_t room = (buffer.size() - offsetof(THandleTable, Handles)) / sizeof(THandleEntry);
  const DWORD pid = GetCurrentProcessId();
  std::int64_t count = 0;
  for (ULONG i = 0; i < table->Count && i < room; ++i) {
    if (table->Handles[i].OwnerPid == pid)
      ++count;
  }
  return count;
}

}  // namespace

std::int64_t ProcessThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return -1;
  const DWORD pid = GetCurrentProcessId();
  std::int64_t count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == pid)
      ++count;
  }
  CloseHandle(snapshot);
  return count;
}

std::int64_t ProcessHandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0)
    return count;
  return HandlesInSystemTable();
}

TProcessCounters TProcessCounters::Sample() {
  TProcessCounters counters;
  counters.Handles = ProcessHandleCount();

  std::vector<HANDLE> heaps(64);
  for (;;) {
    const DWORD total = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (total <= heaps.size()) {
      heaps.resize(total);
      break;
    }
    heaps.resize(total);
  }
  for (HANDLE heap : heaps) {
    if (!HeapLock(heap))
      continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
        counters.HeapBytes += entry.cbData;
        ++counters.HeapBlocks;
      }
    }
    HeapUnlock(heap);
  }

  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                           sizeof memory))
    counters.PrivateBytes = memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
  return counters;
}

}  // namespace capture::testing_support
