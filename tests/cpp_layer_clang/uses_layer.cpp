// Compiled by clang as well (the cpp_layer_clang test): every part of the
// C++ layer instantiated once.
#include "UvcLq73.hpp"

int main() {
  uvclq73::BoxWatcher boxes([](const uvclq73::Box &) {}, uvclq73::BoxWatcher::Mode::Dismiss);
  uvclq73::Camera camera(uvclq73::Model{});
  uvclq73::Camera moved(std::move(camera));
  moved = uvclq73::Camera(uvclq73::UsbId{LQ73_VENDOR_ID, LQ73_PRODUCT_3322});
  std::optional<uvclq73::LedLevel> led = moved.ledLevel();
  std::optional<uvclq73::Exposure> exposure = moved.exposure();
  uvclq73::Watcher watcher(moved, uvclq73::Switches(), [](const uvclq73::Event &) {});
  watcher.stop();
  std::optional<uvclq73::Event> event = uvclq73::decodeEvent(WM_CAM_AF_FLAG, 1, 4);
  return led && exposure && event && moved.close() ? 0 : 1;
}
