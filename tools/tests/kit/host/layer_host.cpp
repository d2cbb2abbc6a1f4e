// The C++ layer as a host meets it in the kit: opens the default model with
// the library's boxes watched, prints its serial and LED level, closes it.
#include <UvcLq73.hpp>
#include <cstdio>

int main() {
  uvclq73::BoxWatcher boxes(
      [](const uvclq73::Box &box) { std::fprintf(stderr, "box: %ls\n", box.text.c_str()); },
      uvclq73::BoxWatcher::Mode::Dismiss);
  uvclq73::Camera camera(uvclq73::Model{LQ73_MODEL_3322});
  if (!camera) return 1;
  std::optional<uvclq73::LedLevel> led = camera.ledLevel();
  if (!led || !led->valid) return 1;
  std::printf("layer serial %s led %d\n", camera.serial().c_str(), static_cast<int>(led->level));
  return camera.close() ? 0 : 1;
}
