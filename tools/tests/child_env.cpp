#include "child_env.h"

namespace lq73ctltest {

std::wstring widen(const std::string &text) { return std::wstring(text.begin(), text.end()); }

std::wstring quote(const std::string &arg) {
  std::wstring w = widen(arg);
  if (!w.empty() && w.find_first_of(L" \t\"") == std::wstring::npos) return w;
  std::wstring q = L"\"";
  for (wchar_t c : w) {
    if (c == L'"') q += L'\\';
    q += c;
  }
  return q + L"\"";
}

std::wstring environmentBlock(const std::vector<std::string> &extra) {
  std::wstring block;
  wchar_t *env = GetEnvironmentStringsW();
  for (const wchar_t *p = env; *p; p += wcslen(p) + 1)
    if (_wcsnicmp(p, L"CAMSIM_", 7) != 0) block += std::wstring(p) + L'\0';
  FreeEnvironmentStringsW(env);
  for (const std::string &e : extra) block += widen(e) + L'\0';
  return block + L'\0';
}

std::string uniqueInstance(const char *tag) {
  static volatile LONG counter;
  return std::string(tag) + "-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(InterlockedIncrement(&counter));
}

InstanceCamera::InstanceCamera(const std::string &instance) {
  const std::wstring name = L"Local\\camsim-i-" + widen(instance);
  mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                sizeof(CamSimState), name.c_str());
  if (mapping_ != nullptr)
    state_ = static_cast<CamSimState *>(
        MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CamSimState)));
}

InstanceCamera::~InstanceCamera() {
  if (state_ != nullptr) UnmapViewOfFile(state_);
  if (mapping_ != nullptr) CloseHandle(mapping_);
}

void InstanceCamera::prepare(const Script &script) {
  if (state_ == nullptr) return;
  camsim_reset(state_);
  if (script) script(*state_);
  __atomic_store_n(&state_->magic, CAMSIM_MAGIC, __ATOMIC_RELEASE);
}

}  // namespace lq73ctltest
