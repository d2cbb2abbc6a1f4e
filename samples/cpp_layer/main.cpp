// Opens a camera by its model with the library's boxes watched, prints what
// it reads, then reports the camera's changes for a while:
//   layer_host [milliseconds to watch, default 2000]
#include <UvcLq73.hpp>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  const DWORD watchMs = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 2000;

  // Every "ERROR!!" box of the library, on any thread, reported here and
  // dismissed at once, so that no call waits for a user. BoxWatcher comes
  // with UvcLq73.hpp, which includes UvcLq73Import.hpp.
  uvclq73::BoxWatcher boxes(
      [](const uvclq73::Box &box) { std::fprintf(stderr, "box: %ls\n", box.text.c_str()); },
      uvclq73::BoxWatcher::Mode::Dismiss);

  // The model the kit's simulated camera plays unless told otherwise.
  uvclq73::Camera camera(uvclq73::Model{LQ73_MODEL_3322});
  if (!camera) {
    std::fprintf(stderr, "layer_host: no camera\n");
    return 1;
  }
  std::printf("serial %s\n", camera.serial().c_str());
  if (std::optional<uvclq73::LedLevel> led = camera.ledLevel())
    std::printf("led %d%s\n", static_cast<int>(led->level), led->valid ? "" : " (not a level)");

  {
    // The poller's messages, decoded, on the watcher's own thread.
    uvclq73::Watcher watcher(camera, uvclq73::Switches{}, [](const uvclq73::Event &event) {
      std::printf("event %s %d\n", uvclq73::rowOf(event.kind).name, static_cast<int>(event.value));
      std::fflush(stdout);
    });
    if (!watcher.started()) return 1;
    Sleep(watchMs);
  }  // the watcher ends the poller before the camera closes: no box
  std::printf("closed %s\n", camera.close() ? "yes" : "no");
  return 0;
}
