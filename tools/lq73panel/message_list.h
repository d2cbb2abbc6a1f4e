// The panel's list of messages, boxes and operations: time-stamped lines,
// newest last and in view, scrolled sideways when a line is wider than the
// list; cleared, copied to the clipboard or saved to a file.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace lq73panel {

class MessageList {
 public:
  void Attach(HWND list) { list_ = list; }

  void Add(const std::wstring &text);
  void Clear();
  // The selected lines, or every line when none is selected.
  std::vector<std::wstring> Chosen() const;
  // Chosen lines on the clipboard as text; false when it could not be had.
  bool Copy(HWND owner) const;
  // Every line, UTF-8, one a line; false when the file could not be written.
  bool Save(const std::wstring &path) const;

 private:
  std::wstring Line(LRESULT index) const;
  void Widen(const std::wstring &line);

  HWND list_ = nullptr;
  int widest_ = 0;  // pixels of the widest line listed
};

}  // namespace lq73panel
