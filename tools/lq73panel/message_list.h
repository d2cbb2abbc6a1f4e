// The panel's list of messages, boxes and operations: time-stamped lines,
// newest last and in view, scrolled sideways when a line is wider than the
// list; cleared, copied to the clipboard or saved to a file.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace uvclq73::panel {

class MessageList {
 public:
  void attach(HWND list) { list_ = list; }

  void add(const std::wstring &text);
  void clear();
  // The selected lines, or every line when none is selected.
  std::vector<std::wstring> chosen() const;
  // Chosen lines on the clipboard as text; false when it could not be had.
  bool copy(HWND owner) const;
  // Every line, UTF-8, one a line; false when the file could not be written.
  bool save(const std::wstring &path) const;

 private:
  std::wstring lineAt(LRESULT index) const;
  void widen(const std::wstring &line);

  HWND list_ = nullptr;
  int widest_ = 0;  // pixels of the widest line listed
};

}  // namespace uvclq73::panel
