#include "handle_table.h"

namespace uvclq73::test {

bool systemHandlesOf(DWORD pid, std::vector<SystemHandleEntry> &out) {
  using QuerySystemInformationFn = LONG(WINAPI *)(ULONG, PVOID, ULONG, PULONG);
  constexpr ULONG kSystemHandleInformation = 16;
  out.clear();
  auto query = reinterpret_cast<QuerySystemInformationFn>(reinterpret_cast<void *>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return false;
  std::vector<char> buffer(1 << 20);
  for (int attempt = 0; attempt < 6; ++attempt) {
    ULONG needed = 0;
    if (query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
              &needed) != 0) {
      buffer.resize(buffer.size() * 2);  // the table grew past the buffer
      continue;
    }
    const ULONG entries = *reinterpret_cast<ULONG *>(buffer.data());
    const auto *entry =
        reinterpret_cast<const SystemHandleEntry *>(buffer.data() + sizeof(ULONG_PTR));
    for (ULONG i = 0; i < entries; ++i)
      if (entry[i].processId == pid) out.push_back(entry[i]);
    return true;
  }
  return false;
}

}  // namespace uvclq73::test
