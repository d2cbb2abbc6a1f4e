/// @file UvcLq73.hpp
/// UvcLq73.hpp - C++17 layer over UvcLq73.h, header only.
///
/// What it adds to the C interface:
///  - Camera: opens in its constructor, closes in its destructor; reads
///    return std::optional where the C call lets a failure be told from a
///    value, and say so where it cannot.
///  - decodeEvent: the poller's WM_CAM_* messages as typed events.
///  - Watcher: a message-only window on a thread of its own that receives the
///    poller's messages and hands each one, decoded, to a callback; it ends
///    the poller without a box before the camera closes.
///  - BoxWatcher (in UvcLq73Import.hpp, which this header includes): sees
///    every "ERROR!!" box the library raises in the process, on any thread
///    (the poller's included), reports its text and can dismiss it at once
///    so that the library's call returns.
///
/// Needs only the Windows headers, UvcLq73.h and the C++17 standard library;
/// threads are Win32 threads, so no threading runtime DLL is added. Checked
/// with MinGW g++ and clang (MinGW target); Microsoft's compiler and clang in
/// MSVC mode need Microsoft's standard library, which was not at hand.
///
/// The library keeps one process-wide camera: the Camera made last owns it.
#ifndef UVCLQ73_HPP
#define UVCLQ73_HPP

#if !defined(__cplusplus) || \
    (__cplusplus < 201703L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 201703L))
#error "UvcLq73.hpp needs C++17: -std=c++17 (/std:c++17), or link UvcLq73::Cpp"
#else  // the whole layer; below C++17 only the reason above is reported

#include <windows.h>
/// After windows.h, which it needs.
#include <tlhelp32.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "UvcLq73.h"
#include "UvcLq73Import.hpp"

namespace uvclq73 {

// ---- Identities ------------------------------------------------------------

/// A USB identity for Camera(UsbId).
struct UsbId {
  uint16_t vendor = LQ73_VENDOR_ID;  ///< USB vendor ID
  uint16_t product = 0;              ///< USB product ID
  /// The form Lq73_OpenDevice takes: vendor in bits 31..16, product in 15..0.
  constexpr uint32_t packed() const {
    return static_cast<uint32_t>(vendor) << 16 | static_cast<uint32_t>(product);
  }
};

/// A model selector (LQ73_MODEL_*) for Camera(Model): a verified open.
struct Model {
  uint32_t selector = LQ73_MODEL_3322;  ///< an LQ73_MODEL_* selector
};

/// The models of UvcLq73.h: selector, product ID (vendor LQ73_VENDOR_ID) and
/// the model code the camera's record must begin with.
struct ModelRow {
  uint32_t selector;  ///< LQ73_MODEL_*
  uint16_t product;   ///< LQ73_PRODUCT_*
  const char *code;   ///< LQ73_CODE_*
};

/// Every model of UvcLq73.h, in the order of LQ73_MODEL_LIST.
constexpr ModelRow kModels[] = {
#define UVCLQ73_MODEL_ROW_(selector, product, code) {selector, product, code},
    LQ73_MODEL_LIST(UVCLQ73_MODEL_ROW_)
#undef UVCLQ73_MODEL_ROW_
};

/// The row of a selector; null for one UvcLq73.h does not list.
constexpr const ModelRow *findModel(uint32_t selector) {
  for (const ModelRow &row : kModels)
    if (row.selector == selector) return &row;
  return nullptr;
}

// ---- Values ----------------------------------------------------------------

/// The exposure mode, as Lq73_GetExpValue and Lq73_SetExpValue number it
/// (LQ73_EXPOSURE_MANUAL, LQ73_EXPOSURE_AUTO).
enum class ExposureMode : int32_t {
  Unknown = 0,                    ///< the camera reported a mode that is neither
  Manual = LQ73_EXPOSURE_MANUAL,  ///< the value set is kept
  Auto = LQ73_EXPOSURE_AUTO       ///< the camera chooses the value
};

/// An exposure read by Camera::exposure().
struct Exposure {
  int32_t value = 0;                          ///< in the camera's own unit and range
  ExposureMode mode = ExposureMode::Unknown;  ///< how the camera sets it
};

/// An LED level read by Camera::ledLevel().
struct LedLevel {
  int32_t level = 0;   ///< the level as the camera reports it
  bool valid = false;  ///< 0..6; the camera may report other levels
};

/// The sensor's power actions of Camera::sensor(): Lq73_OpenSensor,
/// Lq73_CloseSensor, Lq73_StandbySensor and Lq73_ResumeSensor.
enum class SensorAction { Open, Close, Standby, Resume };

// ---- Camera ----------------------------------------------------------------

/// The process's camera, opened by the constructor. A failed open leaves the
/// object closed (isOpen() false) but still the owner of the library's device
/// state: its close and destructor call Lq73_CloseDevice, since a verified
/// open can fail with the camera left open ("NG: Cannot get device SN"), and
/// the call is silent when none is open.
///
/// The library has one camera per process, and an open replaces the camera
/// open before it without closing it. So the Camera constructed last owns the
/// library's camera; an earlier one still alive is superseded: isOpen() is
/// false, and its close and destructor close nothing, since the library's
/// camera is no longer its own. Movable, not copyable: a move hands the
/// ownership on, and a moved-from Camera closes nothing. Assigning one Camera
/// over another ends the target as its destructor would (closing only a
/// camera that is still its own), then takes over the source's part:
///   camera = Camera(uvclq73::Model{...});  // the new camera, still open
/// No Camera says isOpen() for a camera that a Camera has closed or that an
/// open of a later Camera replaced. Opens and closes made through UvcLq73.h
/// directly, or by a Camera of another module of the process, are not seen.
///
/// Every call may show the library's box on the calling thread (see
/// UvcLq73.h); a BoxWatcher sees them.
class Camera {
 public:
  /// Opens the camera of that USB identity (Lq73_OpenDevice).
  explicit Camera(UsbId id) : ticket_(takeOver()), open_(Lq73_OpenDevice(id.packed()) == 1) {}
  /// Opens a camera of that model and checks its serial record
  /// (Lq73_OpenVorixDevice).
  explicit Camera(Model model)
      : ticket_(takeOver()), open_(Lq73_OpenVorixDevice(model.selector) == 1) {}
  /// Closes the camera if it is still this object's.
  ~Camera() { release(); }
  /// Takes over other's part; other then owns nothing.
  Camera(Camera &&other) noexcept
      : ticket_(std::exchange(other.ticket_, 0)), open_(std::exchange(other.open_, false)) {}
  /// Ends this object's part as the destructor would, then takes over
  /// other's.
  Camera &operator=(Camera &&other) noexcept {
    if (this != &other) {
      release();
      ticket_ = std::exchange(other.ticket_, 0);
      open_ = std::exchange(other.open_, false);
    }
    return *this;
  }
  Camera(const Camera &) = delete;
  Camera &operator=(const Camera &) = delete;

  /// True while the open succeeded, no close ended it and no later Camera
  /// superseded it.
  bool isOpen() const { return open_ && owns(); }
  /// isOpen().
  explicit operator bool() const { return isOpen(); }

  /// Closes now, before the destructor would; afterwards the object owns
  /// nothing. True when the camera this object opened is closed (or was
  /// replaced by a later Camera's), or when it never opened; false when the
  /// library's close failed (its box shown).
  bool close() { return release(); }

  /// The 16 characters of the hardware serial, as the camera reports them
  /// (bytes above 0x7F and 0 included). A failed read gives 'F' for a
  /// character, which is also a real serial character: a failure cannot be
  /// told from the value here.
  std::string serial() const {
    std::string text;
    for (int32_t i = 0; i < 16; ++i) text += Lq73_ReadHardWareSN(i);
    return text;
  }

  /// The LED level; valid is false for a level outside 0..6. Empty when the
  /// camera was not read (no camera, a failed request).
  std::optional<LedLevel> ledLevel() const {
    // The library stores the camera's level byte even when it is no valid
    // level, and nothing when the read failed.
    int32_t level = kUnread;
    const bool valid = Lq73_GetLEDValue(&level) == 1;
    if (level == kUnread) return std::nullopt;
    return LedLevel{level, valid};
  }

  /// The user-active flag byte. 0 is also what a failure returns: the two
  /// cannot be told apart here (the box tells them apart).
  uint8_t userActive() const { return UserActiveCheck(); }

  /// The exposure and its mode; empty when the camera was not read.
  std::optional<Exposure> exposure() const {
    int32_t value = 0;
    int32_t mode = 0;  // left untouched for a mode the camera does not name
    if (Lq73_GetExpValue(&value, &mode) != 1) return std::nullopt;
    return Exposure{value, mode == LQ73_EXPOSURE_MANUAL ? ExposureMode::Manual
                           : mode == LQ73_EXPOSURE_AUTO ? ExposureMode::Auto
                                                        : ExposureMode::Unknown};
  }

  /// The standby time. 0 is also what a failure returns: the two cannot be
  /// told apart here (the box tells them apart).
  uint32_t standbyTime() const { return Lq73_GetSensorStandbyTime(); }

  /// @name Operations
  /// Each true when the library reports success.
  ///@{
  /// One auto-focus run (Lq73_TrigSingleAF).
  bool triggerFocus() { return Lq73_TrigSingleAF() == 1; }
  /// Lq73_SetLEDValue.
  bool setLedLevel(int32_t level) { return Lq73_SetLEDValue(level) == 1; }
  /// Lq73_SetExpValue.
  bool setExposure(int32_t value, ExposureMode mode) {
    return Lq73_SetExpValue(value, static_cast<int32_t>(mode)) == 1;
  }
  /// One of the sensor's power actions.
  bool sensor(SensorAction action) {
    switch (action) {
      case SensorAction::Open:
        return Lq73_OpenSensor() == 1;
      case SensorAction::Close:
        return Lq73_CloseSensor() == 1;
      case SensorAction::Standby:
        return Lq73_StandbySensor() == 1;
      case SensorAction::Resume:
        return Lq73_ResumeSensor() == 1;
    }
    return false;
  }
  /// Lq73_SetSensorStandbyTime.
  bool setStandbyTime(uint32_t time) { return Lq73_SetSensorStandbyTime(time) == 1; }
  ///@}
  /// Standard setting mode 1..4.
  bool setSetting(int32_t mode) { return Lq73_SetSensorSetting(mode) == 1; }

 private:
  static constexpr int32_t kUnread = INT32_MIN;

  /// The ticket of the Camera that made the library's latest open through
  /// this layer; 0 when that one has ended.
  static std::atomic<uint32_t> &latest() {
    static std::atomic<uint32_t> ticket{0};
    return ticket;
  }
  /// A new ticket, made the latest: called just before this object's open.
  static uint32_t takeOver() {
    static std::atomic<uint32_t> issued{0};
    uint32_t ticket = ++issued;
    if (ticket == 0) ticket = ++issued;  // 0 is no ticket
    latest().store(ticket);
    return ticket;
  }
  bool owns() const { return ticket_ != 0 && latest().load() == ticket_; }

  /// Ends this object's part: closes the library's camera when it is still
  /// this object's. False when that close failed.
  bool release() {
    uint32_t ticket = std::exchange(ticket_, 0);
    const bool wasOpen = std::exchange(open_, false);
    if (ticket == 0 || !latest().compare_exchange_strong(ticket, 0)) return true;
    return Lq73_CloseDevice() == 1 || !wasOpen;
  }

  uint32_t ticket_;  ///< before open_: taken before the open
  bool open_;
};

// ---- Events ----------------------------------------------------------------

/// The poller's messages, in the order of the switches of Lq73_SetDetectMsg.
enum class EventKind : uint8_t { Focus, Led, Zoom, FocusEvent, ExposureEvent };
/// How many kinds of event there are.
constexpr size_t kEventKinds = 5;

/// One of the poller's messages, decoded.
struct Event {
  EventKind kind = EventKind::Zoom;  ///< which message
  /// Focus, Zoom: the position; Led: the level as reported (unchecked);
  /// FocusEvent: the focus position; ExposureEvent: the exposure value.
  int32_t value = 0;
  /// FocusEvent and ExposureEvent: the camera's event flags (LQ73_EVENT_*);
  /// 0 for the others.
  uint8_t flags = 0;
};

/// What UvcLq73.h says of one kind of event: its window message and name.
struct EventRow {
  EventKind kind;    ///< the kind
  uint32_t message;  ///< its WM_CAM_* message
  const char *name;  ///< short name: "focus", "led", "zoom", "af-event", "ae-event"
};

/// One row per EventKind, in the order of the enumeration.
constexpr EventRow kEventRows[kEventKinds] = {
    {EventKind::Focus, WM_CAM_AF_CHANGED, "focus"},
    {EventKind::Led, WM_CAM_LED_CHANGED, "led"},
    {EventKind::Zoom, WM_CAM_ZOOM_CHANGED, "zoom"},
    {EventKind::FocusEvent, WM_CAM_AF_FLAG, "af-event"},
    {EventKind::ExposureEvent, WM_CAM_AE_CHANGED, "ae-event"},
};

/// The row of a kind of event.
constexpr const EventRow &rowOf(EventKind kind) { return kEventRows[static_cast<size_t>(kind)]; }
/// The short name of a kind of event ("focus", "led", ...).
constexpr const char *nameOf(EventKind kind) { return rowOf(kind).name; }
/// Whether events of this kind carry the camera's event flags.
constexpr bool hasFlags(EventKind kind) {
  return kind == EventKind::FocusEvent || kind == EventKind::ExposureEvent;
}

/// The event a window message carries; empty for any other message.
inline std::optional<Event> decodeEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  for (const EventRow &row : kEventRows) {
    if (row.message != message) continue;
    Event event;
    event.kind = row.kind;
    event.value = static_cast<int32_t>(wParam);
    event.flags = hasFlags(row.kind) ? static_cast<uint8_t>(lParam & 0xFF) : 0;
    return event;
  }
  return std::nullopt;
}

/// The five switches of Lq73_SetDetectMsg, by EventKind.
struct Switches {
  /// One switch per EventKind, all on as at load.
  bool on[kEventKinds] = {true, true, true, true, true};
  /// All five off.
  static Switches none() {
    Switches s;
    for (bool &b : s.on) b = false;
    return s;
  }
  /// Sets one switch; returns this for chaining.
  Switches &set(EventKind kind, bool value) {
    on[static_cast<size_t>(kind)] = value;
    return *this;
  }
  /// The switch of a kind of event.
  bool operator[](EventKind kind) const { return on[static_cast<size_t>(kind)]; }
  /// Whether any switch is on (the poller runs only then).
  bool any() const { return on[0] || on[1] || on[2] || on[3] || on[4]; }
  /// Hands the switches to the library (Lq73_SetDetectMsg).
  void apply() const { Lq73_SetDetectMsg(on[0], on[1], on[2], on[3], on[4]); }
};

namespace detail {

/// Win32 event handle owned by one object.
class EventHandle {
 public:
  EventHandle() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~EventHandle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  EventHandle(const EventHandle &) = delete;
  EventHandle &operator=(const EventHandle &) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

/// The module that holds this code (the host's executable or DLL), for
/// window classes registered by the layer.
inline HINSTANCE thisModule() {
  HMODULE module = nullptr;
  static const char anchor = 0;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&anchor), &module);
  return module;
}

/// Threads of this process that started in UvcLq73.dll: the poller (and, just
/// after a close and a new start, the old one that has still to end).
inline std::vector<HANDLE> openPollerThreads() {
  std::vector<HANDLE> threads;
  HMODULE library = GetModuleHandleW(L"UvcLq73.dll");
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (library == nullptr || ntdll == nullptr) return threads;
  using QueryThread = LONG(WINAPI *)(HANDLE, int, void *, ULONG, ULONG *);
  FARPROC found = GetProcAddress(ntdll, "NtQueryInformationThread");
  if (found == nullptr) return threads;
  QueryThread query;
  std::memcpy(&query, &found, sizeof query);
  constexpr int kThreadStartAddress = 9;  // ThreadQuerySetWin32StartAddress

  const auto *base = reinterpret_cast<const BYTE *>(library);
  const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
  const uintptr_t begin = reinterpret_cast<uintptr_t>(base);
  const uintptr_t end = begin + nt->OptionalHeader.SizeOfImage;

  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return threads;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != self) continue;
    HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    void *start = nullptr;
    const bool ours = query(thread, kThreadStartAddress, &start, sizeof start, nullptr) >= 0 &&
                      reinterpret_cast<uintptr_t>(start) >= begin &&
                      reinterpret_cast<uintptr_t>(start) < end;
    if (ours)
      threads.push_back(thread);
    else
      CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return threads;
}

}  // namespace detail

// ---- Watcher ---------------------------------------------------------------

/// Receives the poller's messages on a message-only window that a thread of
/// its own creates and serves, and hands each one, decoded, to onEvent on
/// that thread. The constructor sets the switches and starts the poller; it
/// has started() when the library accepted the window (a camera is open).
///
/// stop() (and the destructor) ends the poller as UvcLq73.h recommends: all
/// switches off, the window answering until the poller has ended, then the
/// window and its thread go. No onEvent begins once stop() has begun, also
/// for a message of a poll that was under way. So a Camera declared
/// before its Watcher closes after the poller is gone, and no box appears.
///
/// onEvent runs on the watcher's thread, while the poller waits for it: keep
/// it short, and never wait in it for a thread that may be stopping the
/// watcher (post, do not send, to another window). Not copyable, not
/// movable.
class Watcher {
 public:
  /// Receives each event on the watcher's thread.
  using Callback = std::function<void(const Event &)>;

  /// Longest wait for the poller to end; an ordinary end takes one poll
  /// period (300 ms) plus a request under way. In a 64-bit host the poller
  /// runs in the helper process, where this layer cannot see it: there
  /// Lq73_SetDetectMsg(0, 0, 0, 0, 0) itself returns once it has ended
  /// (within as long), the window answering meanwhile.
  static constexpr DWORD kEndLimitMs = 10000;

  /// Sets the switches and starts the poller with this watcher's window;
  /// camera must be open and outlive the watcher.
  Watcher(const Camera &camera, Switches switches, Callback onEvent)
      : switches_(switches), onEvent_(std::move(onEvent)) {
    (void)camera;  // the camera must be open, and outlive the watcher
    thread_ = CreateThread(nullptr, 0, &Watcher::threadMain, this, 0, &threadId_);
    if (thread_ == nullptr) return;
    WaitForSingleObject(ready_.get(), INFINITE);
  }
  ~Watcher() { stop(); }
  Watcher(const Watcher &) = delete;
  Watcher &operator=(const Watcher &) = delete;

  /// Whether the library accepted the window and started the poller.
  bool started() const { return started_; }
  /// The watcher's window: the poller's target.
  HWND window() const { return window_; }
  /// The watcher's thread, on which onEvent runs.
  DWORD threadId() const { return threadId_; }

  /// Idempotent; never from onEvent.
  void stop() {
    stopping_.store(true);
    if (thread_ == nullptr) return;
    SetEvent(stopRequest_.get());
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }

 private:
  static constexpr const wchar_t *kClassName = L"UvcLq73.Watcher";

  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *self = reinterpret_cast<Watcher *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
      if (std::optional<Event> event = decodeEvent(message, wParam, lParam)) {
        if (!self->stopping_.load() && self->onEvent_) self->onEvent_(*event);
        return 0;
      }
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  static DWORD WINAPI threadMain(void *param) {
    static_cast<Watcher *>(param)->run();
    return 0;
  }

  /// Serves the window until handle is signalled (true) or timeoutMs pass.
  static bool pumpUntil(HANDLE handle, DWORD timeoutMs) {
    const DWORD begin = GetTickCount();
    for (;;) {
      const DWORD spent = GetTickCount() - begin;
      if (timeoutMs != INFINITE && spent >= timeoutMs) return false;
      const DWORD wait = timeoutMs == INFINITE ? INFINITE : timeoutMs - spent;
      const DWORD r = MsgWaitForMultipleObjects(handle ? 1 : 0, handle ? &handle : nullptr, FALSE,
                                                wait, QS_ALLINPUT);
      if (handle != nullptr && r == WAIT_OBJECT_0) return true;
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
  }

  void run() {
    HINSTANCE module = detail::thisModule();
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &Watcher::windowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);  // fails harmlessly when already there
    window_ =
        CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, this);
    if (window_ != nullptr) {
      switches_.apply();
      started_ = Lq73_StartThreadToDetectPropChange(window_) == 1;
    }
    SetEvent(ready_.get());

    if (started_) {
      pumpUntil(stopRequest_.get(), INFINITE);
      Switches::none().apply();
      // None in a 64-bit host, whose switch-off returned once it had ended.
      std::vector<HANDLE> pollers = detail::openPollerThreads();
      const DWORD begin = GetTickCount();
      for (HANDLE poller : pollers) {
        const DWORD spent = GetTickCount() - begin;
        pumpUntil(poller, spent < kEndLimitMs ? kEndLimitMs - spent : 0);
        CloseHandle(poller);
      }
    }
    if (window_ != nullptr) DestroyWindow(window_);
  }

  Switches switches_;
  Callback onEvent_;
  detail::EventHandle ready_;
  detail::EventHandle stopRequest_;
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
  HWND window_ = nullptr;
  bool started_ = false;
  /// Set by stop() on any thread, read by the window on the watcher's.
  std::atomic<bool> stopping_{false};
};

}  // namespace uvclq73

#endif  // C++17
#endif  // UVCLQ73_HPP
