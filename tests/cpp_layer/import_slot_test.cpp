// ImportSlot and the walk of an import table: a slot pointed at a
// replacement for the object's lifetime, handed on by a move, given back once.
#include <cstring>

#include "layer_fixture.h"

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

}  // namespace
