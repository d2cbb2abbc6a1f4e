// What the recorder's tests share: a folder laid out as a user's program
// folder (the 32-bit or the 64-bit lq73ctl with the library, the simulated
// camera as the camera's cam_interface.dll, the kit's recorder\ folder), the
// runs of its programs, and the check table they print.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "camsim_profile.h"
#include "child_env.h"

namespace uvclq73::test::recorder {

// A folder beside the test program's own (so that its ..\variants\ is the
// build's), removed with the object.
class ProgramFolder {
 public:
  explicit ProgramFolder(const wchar_t *tag);
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder &) = delete;
  ProgramFolder &operator=(const ProgramFolder &) = delete;

  // Copies of the test folder's files (names relative to it); false when a
  // copy failed.
  bool copy(const std::vector<std::wstring> &names);
  // lq73ctl and what it runs with: in the 64-bit half the library, and the
  // helper with the 32-bit library and camera in x86\.
  bool layOutTools();
  // The camera side (cameraDir()) with the recorder as cam_interface.dll in
  // front of the simulated camera as cam_interface.real.dll.
  bool layOutRecorder() const;
  const std::wstring &dir() const { return dir_; }
  std::wstring cameraDir() const;

 private:
  std::wstring dir_;
};

struct CtlResult {
  bool finished = false;
  DWORD exitCode = 0;
  std::string out, err;
  std::vector<std::string> shownBoxes;
  std::vector<std::string> outLines() const;
};

// Runs dir\lq73ctl.exe with args in a fresh working directory. A script
// gives it a camera instance of its own made here first; without one, its
// camera is what env names (CAMSIM_* of this process never reach it).
CtlResult runCtlIn(const std::wstring &dir, const std::vector<std::string> &args,
                   const std::vector<std::string> &env, const ctl::Script &script = {});
std::string describe(const CtlResult &r);

// The rows of the check table in lines, by operation, in order; summary is
// the line after them. False when there is no table.
struct Row {
  std::string operation, result, median, worst, runs, detail;
};
bool readCheckTable(const std::vector<std::string> &lines, std::vector<Row> &rows,
                    std::string &summary);
// "2.232 ms" as milliseconds; -1 for anything else.
double milliseconds(const std::string &text);

// A recording read as the simulated camera reads a profile.
struct ReadRecording {
  explicit ReadRecording(const std::wstring &path, uint32_t vendorIdBefore = 0);
  ~ReadRecording() { sim::releaseProfile(profile); }
  ReadRecording(const ReadRecording &) = delete;
  ReadRecording &operator=(const ReadRecording &) = delete;
  uint32_t calls(uint32_t code) const;  // recorded requests with code
  sim::Profile profile = {};
  char problem[sim::kProfileProblemSize] = {};
  bool ok = false;
};

std::string readFile(const std::wstring &path);
bool writeFile(const std::wstring &path, const std::string &content);
// A Windows path as the recorder and lq73ctl take it.
std::string narrowPath(const std::wstring &path);

}  // namespace uvclq73::test::recorder
