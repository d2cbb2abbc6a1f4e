// ImportSlot and the walk of an import table: a slot pointed at a
// replacement for the object's lifetime, handed on by a move, given back once,
// and only to the module it was taken in.
#include <cstring>
#include <vector>

#include "layer_fixture.h"
#include "test_paths.h"

using namespace uvclq73::test::layer;
using uvclq73::ImportSlot;

namespace {

class ImportSlotTest : public LayerTest {};

using SetDetectMsg = int32_t(LQ73_API *)(int32_t, int32_t, int32_t, int32_t, int32_t);

int32_t gFakeCalls = 0;

int32_t LQ73_API fakeSetDetectMsg(int32_t, int32_t, int32_t, int32_t, int32_t) {
  ++gFakeCalls;
  return 7;
}

int32_t LQ73_API fakeCloseDevice() { return 9; }

void *valueOf(void **slot) {
  void *value = nullptr;
  std::memcpy(&value, slot, sizeof value);
  return value;
}

template <typename F>
void *addressOf(F function) {
  void *address = nullptr;
  std::memcpy(&address, &function, sizeof address);
  return address;
}

HMODULE program() { return GetModuleHandleW(nullptr); }

int WINAPI quietBox(HWND, LPCWSTR, LPCWSTR, UINT) { return IDOK; }
int WINAPI otherQuietBox(HWND, LPCWSTR, LPCWSTR, UINT) { return IDCANCEL; }

// A copy of the UvcLq73.dll beside this program whose preferred address is
// one that is free in this process, so that each load of it lands there as
// long as nothing else took the address meanwhile. Loaded only for its
// tables (no entry point run, no import bound), it is never relocated.
class SlotModuleCopy {
 public:
  SlotModuleCopy() : dir_(uvclq73::test::makeTempDir(L"lq73slot")) {
    if (dir_.empty()) return;
    std::vector<BYTE> image;
    if (!read(uvclq73::test::exeDir() + L"UvcLq73.dll", image)) return;
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(image.data());
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(image.data() + dos->e_lfanew);
    if (nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC) return;
    size_ = nt->OptionalHeader.SizeOfImage;
    void *const free = VirtualAlloc(nullptr, size_, MEM_RESERVE, PAGE_NOACCESS);
    if (free == nullptr) return;
    VirtualFree(free, 0, MEM_RELEASE);
    nt->OptionalHeader.ImageBase = reinterpret_cast<uintptr_t>(free);
    nt->OptionalHeader.DllCharacteristics = static_cast<WORD>(
        nt->OptionalHeader.DllCharacteristics & ~unsigned{IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE});
    const std::wstring path = uvclq73::test::joinPath(dir_, L"ImportSlotCopy.dll");
    if (write(path, image)) {
      path_ = path;
      base_ = static_cast<HMODULE>(free);
    }
  }
  ~SlotModuleCopy() {
    if (!dir_.empty()) uvclq73::test::removeTree(dir_);
  }
  SlotModuleCopy(const SlotModuleCopy &) = delete;
  SlotModuleCopy &operator=(const SlotModuleCopy &) = delete;

  bool made() const { return base_ != nullptr; }
  // Where every load of it goes.
  HMODULE base() const { return base_; }
  DWORD size() const { return size_; }
  HMODULE load() const {
    return LoadLibraryExW(path_.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  }

 private:
  static bool read(const std::wstring &path, std::vector<BYTE> &bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    DWORD got = 0;
    bool ok = GetFileSizeEx(f, &size) && size.QuadPart > 0 && size.QuadPart < (1 << 28);
    if (ok) {
      bytes.resize(static_cast<size_t>(size.QuadPart));
      ok = ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
           got == bytes.size();
    }
    CloseHandle(f);
    return ok;
  }
  static bool write(const std::wstring &path, const std::vector<BYTE> &bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    const bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                    done == bytes.size();
    CloseHandle(f);
    return ok;
  }
  std::wstring dir_, path_;
  HMODULE base_ = nullptr;
  DWORD size_ = 0;
};

// What holds the address of a slot's module when the slot ends, the module
// having been unloaded meanwhile.
enum class AfterUnload { Nothing, MemoryOfAnotherOwner, AnotherCopyWithItsOwnSlot };
struct UnloadCase {
  const char *name;
  AfterUnload there;
};
std::ostream &operator<<(std::ostream &os, const UnloadCase &c) { return os << c.name; }
class SlotOfAnUnloadedModule : public LayerTest,
                               public ::testing::WithParamInterface<UnloadCase> {};

TEST_F(ImportSlotTest, FindsAnImportByNameWhateverTheCaseOfItsDll) {
  HMODULE library = GetModuleHandleW(L"UvcLq73.dll");
  ASSERT_NE(library, nullptr);
  void **slot = uvclq73::findImport(library, "user32.DLL", "MessageBoxW");
  ASSERT_NE(slot, nullptr) << "the library's import of MessageBoxW was not found";
  void **walked = nullptr;
  uvclq73::forEachImport(library, [&](const uvclq73::Import &entry) {
    if (entry.function != nullptr && std::strcmp(entry.function, "MessageBoxW") == 0)
      walked = entry.slot;
    return walked == nullptr;
  });
  EXPECT_EQ(walked, slot);
  EXPECT_EQ(uvclq73::findImport(library, "USER32.dll", "messageboxw"), nullptr);
  EXPECT_EQ(uvclq73::findImport(library, "USER32.dll", "NoSuchFunction"), nullptr);
  EXPECT_EQ(uvclq73::findImport(nullptr, "USER32.dll", "MessageBoxW"), nullptr);
  EXPECT_FALSE(ImportSlot(library, "USER32.dll", "NoSuchFunction", nullptr).installed());
}

TEST_F(ImportSlotTest, PointsTheSlotAtTheReplacementWhileItLives) {
  void **slot = uvclq73::findImport(program(), "UvcLq73.dll", "Lq73_SetDetectMsg");
  ASSERT_NE(slot, nullptr);
  void *const before = valueOf(slot);
  gFakeCalls = 0;
  {
    ImportSlot hook(program(), "UvcLq73.dll", "Lq73_SetDetectMsg", addressOf(&fakeSetDetectMsg));
    ASSERT_TRUE(hook.installed());
    EXPECT_EQ(hook.original(), before);
    EXPECT_EQ(addressOf(hook.originalAs<SetDetectMsg>()), before);
    EXPECT_EQ(valueOf(slot), addressOf(&fakeSetDetectMsg));
    EXPECT_EQ(Lq73_SetDetectMsg(1, 1, 1, 1, 1), 7) << "the call did not go through the slot";
    EXPECT_EQ(gFakeCalls, 1);
  }
  EXPECT_EQ(valueOf(slot), before) << "the slot's end did not give the import back";
}

TEST_F(ImportSlotTest, AMoveHandsTheSlotOnAndTheMovedFromGivesNothingBack) {
  void **slot = uvclq73::findImport(program(), "UvcLq73.dll", "Lq73_SetDetectMsg");
  ASSERT_NE(slot, nullptr);
  void *const before = valueOf(slot);
  ImportSlot first(program(), slot, addressOf(&fakeSetDetectMsg));
  ASSERT_TRUE(first.installed());
  {
    ImportSlot second(std::move(first));
    EXPECT_FALSE(first.installed());  // NOLINT(bugprone-use-after-move): what a move leaves
    EXPECT_TRUE(second.installed());
    EXPECT_EQ(second.original(), before);
    EXPECT_EQ(valueOf(slot), addressOf(&fakeSetDetectMsg));
  }
  EXPECT_EQ(valueOf(slot), before);
  // A slot taken again meanwhile is left alone by the moved-from one.
  ImportSlot again(program(), slot, addressOf(&fakeCloseDevice));
  first = ImportSlot();
  first.restore();
  EXPECT_EQ(valueOf(slot), addressOf(&fakeCloseDevice));
  again.restore();
  EXPECT_FALSE(again.installed());
  EXPECT_EQ(valueOf(slot), before);
  again.restore();
  EXPECT_EQ(valueOf(slot), before);
}

TEST_F(ImportSlotTest, AnAssignmentGivesTheTargetsSlotBackFirst) {
  void **set = uvclq73::findImport(program(), "UvcLq73.dll", "Lq73_SetDetectMsg");
  void **close = uvclq73::findImport(program(), "UvcLq73.dll", "Lq73_CloseDevice");
  ASSERT_NE(set, nullptr);
  ASSERT_NE(close, nullptr);
  void *const setBefore = valueOf(set);
  void *const closeBefore = valueOf(close);
  {
    ImportSlot target(program(), set, addressOf(&fakeSetDetectMsg));
    ImportSlot source(program(), close, addressOf(&fakeCloseDevice));
    target = std::move(source);
    EXPECT_EQ(valueOf(set), setBefore) << "the target's own slot was not given back";
    EXPECT_EQ(valueOf(close), addressOf(&fakeCloseDevice));
    EXPECT_EQ(target.original(), closeBefore);
  }
  EXPECT_EQ(valueOf(set), setBefore);
  EXPECT_EQ(valueOf(close), closeBefore);
}

// The module a slot was taken in is unloaded while the slot lives, and the
// slot ends later: it writes nothing, whatever holds the address by then –
// nothing, memory of another owner, or another copy of the module with a slot
// of its own, whose import stays as that slot set it.
TEST_P(SlotOfAnUnloadedModule, EndsWithoutWritingIntoWhatHoldsItsAddressNow) {
  SlotModuleCopy copy;
  ASSERT_TRUE(copy.made()) << "cannot make a copy of UvcLq73.dll at a free address";
  HMODULE first = copy.load();
  ASSERT_EQ(first, copy.base()) << "the copy did not load at its preferred address";
  void **const slot = uvclq73::findImport(first, "USER32.dll", "MessageBoxW");
  ASSERT_NE(slot, nullptr);
  ImportSlot old(first, slot, addressOf(&quietBox));
  ASSERT_TRUE(old.installed());
  ASSERT_TRUE(FreeLibrary(first));

  HMODULE second = nullptr;
  void *memory = nullptr;
  void *before = nullptr;
  ImportSlot own;
  switch (GetParam().there) {
    case AfterUnload::Nothing:
      break;
    case AfterUnload::MemoryOfAnotherOwner:
      memory = VirtualAlloc(copy.base(), copy.size(), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
      ASSERT_EQ(memory, static_cast<void *>(copy.base()));
      // Even where the slot was it holds what the slot had written there.
      std::memset(memory, 0xA5, copy.size());
      before = addressOf(&quietBox);
      std::memcpy(slot, &before, sizeof before);
      break;
    case AfterUnload::AnotherCopyWithItsOwnSlot:
      second = copy.load();
      ASSERT_EQ(second, first) << "the second load did not land where the first did";
      ASSERT_EQ(uvclq73::findImport(second, "USER32.dll", "MessageBoxW"), slot);
      own = ImportSlot(second, slot, addressOf(&otherQuietBox));
      ASSERT_TRUE(own.installed());
      before = valueOf(slot);
      break;
  }

  old.restore();
  EXPECT_FALSE(old.installed());
  if (memory != nullptr) {
    EXPECT_EQ(valueOf(slot), before) << "the slot's end wrote into another owner's memory";
    VirtualFree(memory, 0, MEM_RELEASE);
  }
  if (second != nullptr) {
    EXPECT_EQ(valueOf(slot), addressOf(&otherQuietBox))
        << "the slot's end wrote into the copy loaded since";
    void *const loaded = own.original();
    own.restore();
    EXPECT_EQ(valueOf(slot), loaded) << "the copy's own slot did not give its import back";
    FreeLibrary(second);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reload, SlotOfAnUnloadedModule,
    ::testing::Values(UnloadCase{"NothingThere", AfterUnload::Nothing},
                      UnloadCase{"MemoryOfAnotherOwner", AfterUnload::MemoryOfAnotherOwner},
                      UnloadCase{"AnotherCopyWithItsOwnSlot",
                                 AfterUnload::AnotherCopyWithItsOwnSlot}),
    [](const ::testing::TestParamInfo<UnloadCase> &i) { return std::string(i.param.name); });

}  // namespace
