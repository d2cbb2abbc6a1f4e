#include "recorder_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>

#include "child_process.h"
#include "test_paths.h"

namespace uvclq73::test::recorder {
namespace {

constexpr DWORD kSafetyLimitMs = 60000;  // only a stuck child meets it
constexpr DWORD kEndLimitMs = 10000;

}  // namespace

ProgramFolder::ProgramFolder(const wchar_t *tag) {
  static volatile LONG counter;
  wchar_t parent[MAX_PATH];
  const std::wstring above = exeDir() + L"..\\";
  const DWORD n = GetFullPathNameW(above.c_str(), MAX_PATH, parent, nullptr);
  dir_ = (n > 0 && n < MAX_PATH ? std::wstring(parent) : above) + tag + L"-" +
         std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(InterlockedIncrement(&counter)) + L"\\";
  removeTree(dir_);
  CreateDirectoryW(dir_.c_str(), nullptr);
}

ProgramFolder::~ProgramFolder() { removeTree(dir_); }

bool ProgramFolder::copy(const std::vector<std::wstring> &names) {
  for (const std::wstring &name : names) {
    const size_t slash = name.rfind(L'\\');
    if (slash != std::wstring::npos)
      CreateDirectoryW((dir_ + name.substr(0, slash)).c_str(), nullptr);
    if (!copyFile(exeDir() + name, dir_ + name)) return false;
  }
  return true;
}

std::wstring ProgramFolder::cameraDir() const {
  return sizeof(void *) == 8 ? dir_ + L"x86\\" : dir_;
}

bool ProgramFolder::layOutTools() {
  if (sizeof(void *) == 8)
    return copy({L"lq73ctl.exe", L"UvcLq73.dll", L"x86\\UvcLq73Host32.exe", L"x86\\UvcLq73.dll",
                 L"x86\\cam_interface.dll", L"recorder\\cam_interface.dll"});
  return copy(
      {L"lq73ctl.exe", L"UvcLq73.dll", L"cam_interface.dll", L"recorder\\cam_interface.dll"});
}

bool ProgramFolder::layOutRecorder() const {
  const std::wstring camera = cameraDir();
  const std::wstring sim =
      sizeof(void *) == 8 ? exeDir() + L"x86\\cam_interface.dll" : exeDir() + L"cam_interface.dll";
  CreateDirectoryW(camera.c_str(), nullptr);
  return copyFile(sim, camera + L"cam_interface.real.dll") &&
         copyFile(exeDir() + L"recorder\\cam_interface.dll", camera + L"cam_interface.dll");
}

std::vector<std::string> CtlResult::outLines() const { return splitLines(out); }

CtlResult runCtlIn(const std::wstring &dir, const std::vector<std::string> &args,
                   const std::vector<std::string> &env, const ctl::Script &script) {
  CtlResult run;
  std::vector<std::string> childEnv = env;
  const std::string instance = ctl::uniqueInstance("rec");
  if (script) childEnv.push_back("CAMSIM_INSTANCE=" + instance);
  std::unique_ptr<ctl::InstanceCamera> camera;
  if (script) camera = std::make_unique<ctl::InstanceCamera>(instance);

  std::wstring cmdline = L"lq73ctl.exe";
  for (const std::string &a : args) cmdline += L" " + ctl::quote(a);
  const std::wstring cwd = makeTempDir(L"lq73rec");
  ChildOptions options;
  options.dir = cwd;
  options.environment = ctl::environmentBlock(childEnv);
  options.suspended = true;
  options.output = ChildOptions::Output::Apart;
  Child child;
  if (!child.start(dir + L"lq73ctl.exe", cmdline, options)) {
    run.err = child.problem();
    removeTree(cwd);
    return run;
  }
  if (camera) camera->prepare(script);
  child.resume();
  std::set<HWND> answered;
  std::vector<std::wstring> shown;
  if (!child.waitForEnd(
          kSafetyLimitMs, [&] { ctl::answerBoxes(child.pid(), answered, shown); }, 50)) {
    ADD_FAILURE() << "lq73ctl still ran after " << kSafetyLimitMs << " ms; ending it";
    child.kill(0xDEAD, kEndLimitMs);
  }
  for (const std::wstring &text : shown) run.shownBoxes.push_back(narrow(text));
  run.exitCode = child.exitCode();
  run.finished = run.exitCode != 0xDEAD;
  for (OutputPipe *pipe : {&child.out(), &child.err()})
    if (!pipe->finish(kEndLimitMs)) ADD_FAILURE() << "an output pipe of lq73ctl did not end";
  run.out = child.out().text();
  run.err = child.err().text();
  removeTree(cwd);
  return run;
}

std::string describe(const CtlResult &r) {
  std::string shown;
  for (const std::string &b : r.shownBoxes) shown += " [" + b + "]";
  return "exit " + std::to_string(r.exitCode) + "\n--- stdout\n" + r.out + "--- stderr\n" + r.err +
         "--- boxes left on screen:" + shown;
}

bool readCheckTable(const std::vector<std::string> &lines, std::vector<Row> &rows,
                    std::string &summary) {
  const std::regex row(R"(^(.{19}) (.{8}) (.{11}) (.{11}) (.{5})(?:  (.*))?$)");
  const auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  size_t i = 0;
  while (i < lines.size() &&
         lines[i] != "operation           result        median       worst  runs  detail")
    ++i;
  if (i == lines.size()) return false;
  for (++i; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, row)) break;
    rows.push_back(Row{trim(m[1].str()), trim(m[2].str()), trim(m[3].str()), trim(m[4].str()),
                       trim(m[5].str()), m[6].str()});
  }
  summary = i < lines.size() ? lines[i] : "";
  return !rows.empty();
}

double milliseconds(const std::string &text) {
  std::smatch m;
  if (!std::regex_match(text, m, std::regex(R"((\d+\.\d{3}) ms)"))) return -1;
  return std::stod(m[1].str());
}

ReadRecording::ReadRecording(const std::wstring &path, uint32_t vendorIdBefore) {
  profile.vendorId = vendorIdBefore;
  ok = sim::readProfile(path.c_str(), profile, problem);
}

uint32_t ReadRecording::calls(uint32_t code) const {
  const sim::Outcomes *found = sim::requestsOf(profile, code);
  return found ? found->count : 0;
}

std::string readFile(const std::wstring &path) {
  std::string text;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return text;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
  CloseHandle(f);
  return text;
}

bool writeFile(const std::wstring &path, const std::string &content) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(f, content.data(), DWORD(content.size()), &written, nullptr) &&
                  written == content.size();
  CloseHandle(f);
  return ok;
}

std::string narrowPath(const std::wstring &path) { return narrow(path); }

}  // namespace uvclq73::test::recorder
