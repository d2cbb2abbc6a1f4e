/**
 * @file UvcLq73Import.hpp
 * UvcLq73Import.hpp - import slots of a loaded module, and the BoxWatcher
 * built on them. C++17, header only.
 *
 *  - forEachImport, findImport: read a loaded module's import table, one
 *    entry (DLL, function, address table slot) at a time.
 *  - ImportSlot: points one import of a loaded module at a function of the
 *    caller's for its lifetime and gives the slot back at its end. Move-only.
 *  - BoxWatcher: sees every "ERROR!!" box the library raises in the process,
 *    on any thread (the poller's included), reports its text and can dismiss
 *    it at once so that the library's call returns.
 *
 * UvcLq73.hpp includes this header, so a host of the C++ layer has
 * BoxWatcher without naming it. It also stands alone: it needs only the
 * Windows headers and the C++17 standard library, not UvcLq73.h, for a host
 * that wants the boxes without the rest of the layer.
 */
#ifndef UVCLQ73_IMPORT_HPP
#define UVCLQ73_IMPORT_HPP

#if !defined(__cplusplus) || \
    (__cplusplus < 201703L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 201703L))
#error "UvcLq73Import.hpp needs C++17: -std=c++17 (/std:c++17), or link UvcLq73::Cpp"
#else  // the whole header; below C++17 only the reason above is reported

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace uvclq73 {

// ---- Import tables ---------------------------------------------------------

/** One import of a loaded module, as forEachImport reports it. */
struct Import {
  const char *dll;       ///< the DLL as the module names it, e.g. "KERNEL32.dll"
  const char *function;  ///< the function's name; null for an import by ordinal
  uint16_t ordinal;      ///< an import by ordinal: its ordinal; 0 for one by name
  void **slot;           ///< the address table entry the module calls through
};

/**
 * Calls visit(const Import &) for each import of a loaded module, DLL by
 * DLL in the order of the module's import table, until visit returns false.
 * A DLL whose descriptor keeps no table of names is left out: once loaded,
 * its slots hold addresses only. Nothing for a null module.
 *
 * The module must stay loaded during the walk; the table is only read.
 */
template <typename Visit>
void forEachImport(HMODULE module, Visit &&visit) {
  if (module == nullptr) return;
  auto *base = reinterpret_cast<BYTE *>(module);
  const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return;
  for (const auto *desc =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
       desc->Name != 0; ++desc) {
    if (desc->OriginalFirstThunk == 0) continue;
    const auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + desc->OriginalFirstThunk);
    auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + desc->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      Import entry = {reinterpret_cast<const char *>(base + desc->Name), nullptr, 0,
                      reinterpret_cast<void **>(&slots->u1.Function)};
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
        entry.ordinal = static_cast<uint16_t>(IMAGE_ORDINAL(names->u1.Ordinal));
      else
        entry.function = reinterpret_cast<const char *>(
            reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData)->Name);
      if (!visit(std::as_const(entry))) return;
    }
  }
}

/**
 * The address table slot through which a loaded module calls `function` of
 * `dll`, both as the module imports them ("USER32.dll", "MessageBoxW"); the
 * DLL's name is compared without regard to ASCII case, the function's
 * exactly. Null when the module is null or has no such import by name.
 */
inline void **findImport(HMODULE module, const char *dll, const char *function) {
  const auto sameDll = [dll](const char *name) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    size_t i = 0;
    for (; name[i] != '\0' && dll[i] != '\0'; ++i)
      if (lower(name[i]) != lower(dll[i])) return false;
    return name[i] == dll[i];
  };
  void **found = nullptr;
  forEachImport(module, [&](const Import &entry) {
    if (entry.function != nullptr && sameDll(entry.dll) &&
        std::strcmp(entry.function, function) == 0)
      found = entry.slot;
    return found == nullptr;
  });
  return found;
}

/**
 * One import of a loaded module pointed at a replacement for the lifetime of
 * the object: the constructor writes the replacement into the module's
 * address table slot, the destructor (or restore()) writes back what it
 * found there. Movable, not copyable: a move hands the slot on, and a
 * moved-from ImportSlot gives nothing back.
 *
 * Rules:
 *  - The replacement has the signature and calling convention of the
 *    function it stands for; original() is that function, to call on.
 *  - Each write is one pointer-sized store: a call made at the same time on
 *    another thread goes to the function before or to the one after, never
 *    to a half-written address. Any thread may make or end a slot; the
 *    writes of every ImportSlot of one module (the executable or DLL holding
 *    this code) take turns, so two slots on one page do not undo each
 *    other's page protection. Slots made by code of another module (another
 *    copy of this header) do not take turns with these.
 *  - The end does not wait for calls under way: one that reached the
 *    replacement before the end may still be in it afterwards, so the
 *    replacement and what it uses must outlive such calls (BoxWatcher holds
 *    a lock across its callback for this).
 *  - Slots taken on one import end in the reverse order of their making,
 *    each giving back what it found.
 *  - The module must stay loaded while the slot is made. If it is unloaded
 *    while the slot lives, its address table has gone with it and the end
 *    writes nothing: neither into memory that holds the address by then nor
 *    into another module loaded there since (another copy of the same DLL),
 *    whose table is its own. The end writes back only into a slot of its
 *    module that still holds this object's replacement.
 */
class ImportSlot {
 public:
  /** Holds no slot: installed() is false. */
  ImportSlot() = default;
  /**
   * Points module's import of `function` from `dll` (see findImport) at
   * replacement; installed() is false when the module has no such import.
   */
  ImportSlot(HMODULE module, const char *dll, const char *function, void *replacement)
      : ImportSlot(module, findImport(module, dll, function), replacement) {}
  /**
   * Points slot, an address table slot of module found by findImport or
   * forEachImport, at replacement; nothing when slot is null.
   */
  ImportSlot(HMODULE module, void **slot, void *replacement) {
    if (module == nullptr || slot == nullptr) return;
    void *const before = *slot;
    if (!write(slot, replacement)) return;
    module_ = module;
    slot_ = slot;
    original_ = before;
    replacement_ = replacement;
  }
  /** Gives the slot back (restore()). */
  ~ImportSlot() { restore(); }
  /** Takes over other's slot; other then holds none and gives nothing back. */
  ImportSlot(ImportSlot &&other) noexcept
      : module_(std::exchange(other.module_, nullptr)),
        slot_(std::exchange(other.slot_, nullptr)),
        original_(std::exchange(other.original_, nullptr)),
        replacement_(std::exchange(other.replacement_, nullptr)) {}
  /** Gives this object's slot back, then takes over other's. */
  ImportSlot &operator=(ImportSlot &&other) noexcept {
    if (this != &other) {
      restore();
      module_ = std::exchange(other.module_, nullptr);
      slot_ = std::exchange(other.slot_, nullptr);
      original_ = std::exchange(other.original_, nullptr);
      replacement_ = std::exchange(other.replacement_, nullptr);
    }
    return *this;
  }
  ImportSlot(const ImportSlot &) = delete;
  ImportSlot &operator=(const ImportSlot &) = delete;

  /**
   * Whether this object holds a slot it has pointed at its replacement:
   * false when the import was not found or its page would not take a write.
   */
  bool installed() const { return slot_ != nullptr; }
  /**
   * What the slot held before it was taken: the function the module called,
   * kept after restore() for calls still under way; null for a slot never
   * taken.
   */
  void *original() const { return original_; }
  /** original() as a function pointer of type F. */
  template <typename F>
  F originalAs() const {
    static_assert(sizeof(F) == sizeof original_, "F must be a function pointer");
    F function;
    std::memcpy(&function, &original_, sizeof function);
    return function;
  }

  /**
   * Writes original() back now, unless the module was unloaded meanwhile
   * (see the rules); afterwards the object holds no slot. Idempotent.
   */
  void restore() {
    void **slot = std::exchange(slot_, nullptr);
    const HMODULE module = std::exchange(module_, nullptr);
    void *const replacement = std::exchange(replacement_, nullptr);
    if (slot == nullptr) return;
    // A module at the same address may be another one loaded since: its
    // slot holds what it was bound to, or another slot's replacement, and
    // is left as it is.
    HMODULE holder = nullptr;
    if (GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(slot), &holder) &&
        holder == module)
      writeIf(slot, replacement, original_);
  }

 private:
  static SRWLOCK &writeLock() {
    static SRWLOCK lock = SRWLOCK_INIT;
    return lock;
  }
  /** Stores value; false when the page would not take a write. */
  static bool write(void **slot, void *value) {
    return withWritable(slot, [&] { InterlockedExchangePointer(slot, value); });
  }
  /** Stores value only while the slot holds expected, in one step. */
  static void writeIf(void **slot, void *expected, void *value) {
    withWritable(slot, [&] { InterlockedCompareExchangePointer(slot, value, expected); });
  }
  /** Runs store with the slot's page writable; false when it would not be. */
  template <typename Store>
  static bool withWritable(void **slot, Store &&store) {
    AcquireSRWLockExclusive(&writeLock());
    DWORD old = 0;
    const bool writable = VirtualProtect(slot, sizeof(void *), PAGE_READWRITE, &old) != 0;
    if (writable) {
      store();
      VirtualProtect(slot, sizeof(void *), old, &old);
    }
    ReleaseSRWLockExclusive(&writeLock());
    return writable;
  }

  HMODULE module_ = nullptr;
  void **slot_ = nullptr;
  void *original_ = nullptr;
  void *replacement_ = nullptr;
};

// ---- BoxWatcher ------------------------------------------------------------

/** One of the library's message boxes, as a BoxWatcher reports it. */
struct Box {
  std::wstring caption;  ///< "ERROR!!"
  std::wstring text;     ///< e.g. "NG: SetLEDValue"
  DWORD threadId = 0;    ///< the thread the library raised it on
};

/**
 * Sees every message box UvcLq73.dll raises in this process, on whatever
 * thread (the poller's included), and with or without a display: it takes
 * the library's import of MessageBoxW (an ImportSlot) for the time it
 * lives, calls onBox with the box's text, and then shows the box as before
 * (Mode::Show) or not at all (Mode::Dismiss: the call returns at once as if
 * OK had been pressed). No window is searched for, so nothing depends on
 * timing.
 *
 * One BoxWatcher at a time; make it after UvcLq73.dll is loaded (a host
 * linked with the import library always is). attached() is false when there
 * was nothing to take (the library not loaded, or a second watcher). A
 * library unloaded while the watcher lives is no longer watched, and the
 * watcher's end leaves it alone. onBox runs on the thread of the box and
 * must not call the library.
 *
 * In a 64-bit host (see "64-bit hosts" in UvcLq73.h) the boxes of calls are
 * shown by the host's own UvcLq73.dll on the calling thread, so a BoxWatcher
 * sees them as in a 32-bit host; the poller's boxes are shown by the host's
 * UvcLq73.dll too, on a thread of its own, which is the thread onBox runs on.
 */
class BoxWatcher {
 public:
  /** What becomes of a box once onBox has seen it. */
  enum class Mode {
    Show,    ///< shown as usual: the call waits for the user
    Dismiss  ///< not shown: the call goes on as if OK had been pressed
  };
  /** Receives each box, on the thread that raised it. */
  using Callback = std::function<void(const Box &)>;

  /**
   * Starts watching the boxes of the UvcLq73.dll loaded in the process,
   * unless another BoxWatcher already does (see attached()).
   */
  BoxWatcher(Callback onBox, Mode mode) : onBox_(std::move(onBox)), mode_(mode) {
    // A box raised meanwhile waits on the lock until original is set.
    AcquireSRWLockExclusive(&shared().lock);
    if (shared().active == nullptr) {
      import_ = ImportSlot(GetModuleHandleW(L"UvcLq73.dll"), "USER32.dll", "MessageBoxW",
                           reinterpret_cast<void *>(&BoxWatcher::replacement));
      if (import_.installed()) {
        shared().original = import_.originalAs<ShowBox>();
        shared().active = this;
      }
    }
    ReleaseSRWLockExclusive(&shared().lock);
  }
  /** Gives the import back; waits for callbacks under way on other threads. */
  ~BoxWatcher() {
    AcquireSRWLockExclusive(&shared().lock);
    if (import_.installed()) {
      import_.restore();
      shared().active = nullptr;
    }
    ReleaseSRWLockExclusive(&shared().lock);
  }
  BoxWatcher(const BoxWatcher &) = delete;
  BoxWatcher &operator=(const BoxWatcher &) = delete;

  /**
   * Whether this watcher sees the library's boxes: false when the library
   * was not loaded or another BoxWatcher was already watching.
   */
  bool attached() const { return import_.installed(); }

 private:
  using ShowBox = int(WINAPI *)(HWND, LPCWSTR, LPCWSTR, UINT);

  struct Shared {
    SRWLOCK lock = SRWLOCK_INIT;
    BoxWatcher *active = nullptr;
    ShowBox original = nullptr;
  };
  static Shared &shared() {
    static Shared state;
    return state;
  }

  static int WINAPI replacement(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    AcquireSRWLockShared(&shared().lock);
    Mode mode = Mode::Show;
    ShowBox show = shared().original;
    if (BoxWatcher *self = shared().active) {
      mode = self->mode_;
      if (self->onBox_) {
        Box box;
        box.caption = caption ? caption : L"";
        box.text = text ? text : L"";
        box.threadId = GetCurrentThreadId();
        self->onBox_(box);
      }
    }
    ReleaseSRWLockShared(&shared().lock);
    if (mode == Mode::Dismiss) return IDOK;
    return show != nullptr ? show(owner, text, caption, type)
                           : MessageBoxW(owner, text, caption, type);
  }

  Callback onBox_;
  Mode mode_;
  ImportSlot import_;
};

}  // namespace uvclq73

#endif  // C++17
#endif  // UVCLQ73_IMPORT_HPP
