// Compiled by clang as well (the cpp_layer_import_clang test):
// UvcLq73Import.hpp alone, without UvcLq73.h or the rest of the layer.
#include "UvcLq73Import.hpp"

int main() {
  uvclq73::BoxWatcher boxes([](const uvclq73::Box &) {}, uvclq73::BoxWatcher::Mode::Dismiss);
  HMODULE program = GetModuleHandleW(nullptr);
  int imports = 0;
  uvclq73::forEachImport(program, [&imports](const uvclq73::Import &) { return ++imports < 100; });
  uvclq73::ImportSlot slot(program, "KERNEL32.dll", "GetTickCount", nullptr);
  uvclq73::ImportSlot moved(std::move(slot));
  moved = uvclq73::ImportSlot();
  return boxes.attached() && imports > 0 && !moved.installed() ? 0 : 1;
}
