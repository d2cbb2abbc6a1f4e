// Camera: the open and close it owns, and its typed reads.
#include <optional>
#include <string>
#include <utility>

#include "layer_fixture.h"

using namespace uvclq73::test::layer;
using uvclq73::Camera;

namespace {

size_t count(uint32_t entry) { return uvclq73::sim::calls(entry).size(); }

bool cameraClosed() {
  uvclq73::sim::Guard guard;
  for (int32_t h : uvclq73::sim::state().openHandles)
    if (h != -1) return false;
  return true;
}

// The library's own view: a read reaches the camera only when one is open
// (and, with none, returns without a box). A failed open drops a camera
// that was open without closing it, so the camera's handles can differ.
bool libraryOpen() {
  uvclq73::sim::clearCalls();
  int32_t level = 0;
  Lq73_GetLEDValue(&level);
  return count(kCamSimCallIoctl) != 0;
}

class CameraTest : public LayerTest {};

TEST_F(CameraTest, OpensInTheConstructorAndClosesInTheDestructor) {
  struct Case {
    const char *what;
    std::function<Camera()> make;
    uint32_t vendor, product;
  };
  const Case cases[] = {
      {"model", [] { return Camera(uvclq73::Model{LQ73_MODEL_3322}); }, 0x04F2, 0xA002},
      {"usb",
       [] {
         return Camera(uvclq73::UsbId{0x04F2, 0xA002});
       },
       0x04F2, 0xA002},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    uvclq73::sim::clearCalls();
    {
      Camera camera = c.make();
      EXPECT_TRUE(camera.isOpen());
      EXPECT_TRUE(static_cast<bool>(camera));
      std::vector<uvclq73::sim::Call> opens = uvclq73::sim::calls(kCamSimCallOpen);
      ASSERT_EQ(opens.size(), 1u);
      EXPECT_EQ(opens[0].arg0, c.vendor);
      EXPECT_EQ(opens[0].arg1, c.product);
      EXPECT_EQ(count(kCamSimCallClose), 0u);
    }
    EXPECT_EQ(count(kCamSimCallClose), 1u);
    EXPECT_TRUE(cameraClosed());
  }
}

TEST_F(CameraTest, AMoveHandsTheCloseOn) {
  {
    Camera outer(uvclq73::Model{});
    {
      Camera inner(std::move(outer));
      EXPECT_FALSE(outer.isOpen());  // NOLINT(bugprone-use-after-move): what a move leaves
      EXPECT_TRUE(inner.isOpen());
      outer = std::move(inner);  // outer owned nothing, so nothing closes
      EXPECT_TRUE(outer.isOpen());
    }
    // The moved-from one closed nothing.
    EXPECT_EQ(count(kCamSimCallClose), 0u);
    EXPECT_FALSE(cameraClosed());
  }
  EXPECT_EQ(count(kCamSimCallClose), 1u);
  EXPECT_TRUE(cameraClosed());
}

// How a camera's life began: what the constructor says, and whether the
// library holds a camera open afterwards.
struct Beginning {
  const char *what;
  std::function<void()> script;  // before the open
  std::function<Camera()> make;
  bool open;         // isOpen() after the constructor
  bool libraryOpen;  // a failed verified open can leave the camera open
};

Camera byModel() { return Camera(uvclq73::Model{}); }
Camera byUsb() { return Camera(uvclq73::UsbId{0x04F2, 0xA002}); }

const Beginning kBeginnings[] = {
    {"opened by model", [] {}, byModel, true, true},
    {"opened by USB identity", [] {}, byUsb, true, true},
    {"USB open failed", [] { uvclq73::sim::failNextOpens(3); }, byUsb, false, false},
    {"verified open failed, camera left open", [] { uvclq73::sim::refuse(0x1002, 0); }, byModel,
     false, true},
    {"verified open failed, another model", [] { uvclq73::sim::setModelCode("XX99"); }, byModel,
     false, false},
};

// A close ends the object's part for good: it closes what the library holds
// open (once), reports success also when nothing opened, and neither a second
// close nor the destructor touches a camera opened after it.
TEST_F(CameraTest, AnExplicitCloseIsTheOnlyClose) {
  BoxLog log;
  uvclq73::BoxWatcher watcher(log.callback(), uvclq73::BoxWatcher::Mode::Dismiss);
  ASSERT_TRUE(watcher.attached());
  enum class Next { NewCamera, OpenThroughTheCInterface };
  for (const Beginning &b : kBeginnings) {
    for (Next next : {Next::NewCamera, Next::OpenThroughTheCInterface}) {
      SCOPED_TRACE(std::string(b.what) +
                   (next == Next::NewCamera ? ", then a new Camera" : ", then a C open"));
      uvclq73::sim::reset();
      b.script();
      std::optional<Camera> old = b.make();
      uvclq73::sim::clearRefusal();
      EXPECT_EQ(old->isOpen(), b.open);
      EXPECT_EQ(cameraClosed(), !b.libraryOpen);
      uvclq73::sim::clearCalls();

      EXPECT_TRUE(old->close());
      EXPECT_FALSE(old->isOpen());
      EXPECT_TRUE(cameraClosed());
      EXPECT_EQ(count(kCamSimCallClose), b.libraryOpen ? 1u : 0u);
      EXPECT_TRUE(old->close()) << "a second close";
      EXPECT_EQ(count(kCamSimCallClose), b.libraryOpen ? 1u : 0u);

      uvclq73::sim::setModelCode(CAMSIM_DEFAULT_MODEL_CODE);
      std::optional<Camera> later;
      if (next == Next::NewCamera)
        later.emplace(uvclq73::Model{});
      else
        ASSERT_EQ(Lq73_OpenVorixDevice(LQ73_MODEL_3322), 1);
      uvclq73::sim::clearCalls();
      old.reset();
      EXPECT_EQ(count(kCamSimCallClose), 0u) << "the closed object's end closed the next camera";
      EXPECT_FALSE(cameraClosed());

      if (later) {
        EXPECT_TRUE(later->isOpen());
        later.reset();
      } else {
        EXPECT_EQ(Lq73_CloseDevice(), 1);
      }
      EXPECT_EQ(count(kCamSimCallClose), 1u);
      EXPECT_TRUE(cameraClosed());
    }
  }
  EXPECT_EQ(log.texts(), (std::vector<std::wstring>{
                             L"three failures \uFF0Copen device failed!",
                             L"three failures \uFF0Copen device failed!",
                             L"NG: Cannot get device SN",
                             L"NG: Cannot get device SN",
                             L"Not a correct SN, make sure the device is specified.",
                             L"Not a correct SN, make sure the device is specified.",
                         }));
}

// A close the library refuses is a failed close: here its camera was
// closed through the C interface behind the object's back.
TEST_F(CameraTest, ACloseTheLibraryRefusesReportsFailure) {
  Camera camera(uvclq73::Model{LQ73_MODEL_3322});
  ASSERT_TRUE(camera.isOpen());
  ASSERT_EQ(Lq73_CloseDevice(), 1);
  uvclq73::sim::clearCalls();
  EXPECT_FALSE(camera.close()) << "the library had no camera left to close";
  EXPECT_FALSE(camera.isOpen());
  EXPECT_EQ(count(kCamSimCallClose), 0u);
  EXPECT_TRUE(camera.close()) << "a second close has nothing to fail on";
}

// An open replaces the library's camera: the Camera made first is
// superseded, says so, and closes nothing of the later one.
TEST_F(CameraTest, ALaterCameraSupersedesAnEarlierOne) {
  std::optional<Camera> earlier(std::in_place, uvclq73::Model{});
  ASSERT_TRUE(earlier->isOpen());
  Camera later(uvclq73::Model{});
  EXPECT_TRUE(later.isOpen());
  EXPECT_FALSE(earlier->isOpen());
  EXPECT_FALSE(static_cast<bool>(*earlier));
  EXPECT_TRUE(earlier->close());
  earlier.reset();
  EXPECT_EQ(count(kCamSimCallClose), 0u);
  EXPECT_TRUE(later.isOpen());
  EXPECT_TRUE(later.close());
  EXPECT_EQ(count(kCamSimCallClose), 1u);
  EXPECT_FALSE(libraryOpen());  // the earlier handle was dropped, not closed
}

// Assigning one Camera over another ends the target as its destructor would
// and hands the source's part on. Whatever came before, the target says
// isOpen() exactly when the library's camera is open.
TEST_F(CameraTest, AssignmentEndsTheTargetAndTakesTheSourcesPart) {
  BoxLog log;
  uvclq73::BoxWatcher watcher(log.callback(), uvclq73::BoxWatcher::Mode::Dismiss);
  ASSERT_TRUE(watcher.attached());
  struct Case {
    const char *what;
    // Makes the two, clears the call log and assigns; gives the target back.
    std::function<Camera()> assign;
    bool open;      // the target afterwards, and the library's camera
    size_t closes;  // Cam_CloseDevice calls of the assignment
  };
  const Case cases[] = {
      {"a new camera over the open one",
       [] {
         Camera target = byModel();
         Camera source = byModel();
         uvclq73::sim::clearCalls();
         target = std::move(source);
         return target;
       },
       true, 0},
      {"the reopen idiom: a temporary over the open one",
       [] {
         Camera target = byModel();
         uvclq73::sim::clearCalls();
         target = byUsb();
         return target;
       },
       true, 0},
      {"an earlier, superseded camera over a later one",
       [] {
         Camera source = byModel();
         Camera target = byModel();
         uvclq73::sim::clearCalls();
         target = std::move(source);
         return target;
       },
       false, 1},
      {"a closed camera over an open one",
       [] {
         Camera source = byModel();
         EXPECT_TRUE(source.close());
         Camera target = byModel();
         uvclq73::sim::clearCalls();
         target = std::move(source);
         return target;
       },
       false, 1},
      {"a moved-from camera over an open one",
       [] {
         Camera source = byModel();
         Camera target(std::move(source));
         uvclq73::sim::clearCalls();
         target = std::move(source);  // NOLINT(bugprone-use-after-move): the case itself
         return target;
       },
       false, 1},
      {"an open camera over a closed one",
       [] {
         Camera target = byModel();
         EXPECT_TRUE(target.close());
         Camera source = byModel();
         uvclq73::sim::clearCalls();
         target = std::move(source);
         return target;
       },
       true, 0},
      {"a failed open over an open camera (which the open dropped)",
       [] {
         Camera target = byModel();
         uvclq73::sim::failNextOpens(3);
         Camera source = byUsb();
         uvclq73::sim::clearCalls();
         target = std::move(source);
         return target;
       },
       false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    uvclq73::sim::reset();
    {
      Camera target = c.assign();
      EXPECT_EQ(count(kCamSimCallClose), c.closes);
      EXPECT_EQ(target.isOpen(), c.open);
      EXPECT_EQ(libraryOpen(), c.open) << "the target says isOpen() " << target.isOpen();
      uvclq73::sim::clearCalls();
    }
    EXPECT_EQ(count(kCamSimCallClose), c.open ? 1u : 0u) << "the target's end";
    EXPECT_FALSE(libraryOpen());
  }
}

// A verified open that fails on the serial record leaves the camera open in
// the library: the object is not open, and still closes it.
TEST_F(CameraTest, AFailedOpenStillClosesWhatTheLibraryLeftOpen) {
  BoxLog log;
  uvclq73::BoxWatcher watcher(log.callback(), uvclq73::BoxWatcher::Mode::Dismiss);
  ASSERT_TRUE(watcher.attached());
  uvclq73::sim::refuse(0x1002, 0);
  {
    Camera camera(uvclq73::Model{});
    EXPECT_FALSE(camera.isOpen());
    EXPECT_FALSE(cameraClosed());
  }
  EXPECT_TRUE(cameraClosed());
  EXPECT_EQ(log.texts(), std::vector<std::wstring>{L"NG: Cannot get device SN"});
}

TEST_F(CameraTest, ReadsTellAFailureWhereTheLibraryLetsThem) {
  struct Case {
    const char *what;
    std::function<void()> script;
    std::optional<uvclq73::LedLevel> led;
    std::optional<uvclq73::Exposure> exposure;
    size_t boxes;
  };
  using uvclq73::ExposureMode;
  const Case cases[] = {
      {"valid",
       [] {
         uvclq73::sim::setPage({100, 50, 5, 1, 0});
         uvclq73::sim::setExposure(640, 1);
       },
       uvclq73::LedLevel{5, true}, uvclq73::Exposure{640, ExposureMode::Manual}, 0},
      {"out-of-range level, camera's auto",
       [] {
         uvclq73::sim::setPage({100, 50, 9, 1, 0});
         uvclq73::sim::setExposure(77, 0);
       },
       uvclq73::LedLevel{9, false}, uvclq73::Exposure{77, ExposureMode::Auto}, 0},
      {"unnamed mode", [] { uvclq73::sim::setExposure(12, 7); }, uvclq73::LedLevel{0, true},
       uvclq73::Exposure{12, ExposureMode::Unknown}, 0},
      {"refused", [] { uvclq73::sim::refuse(0xFFFFFFFF, 0); }, std::nullopt, std::nullopt, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    uvclq73::sim::reset();
    BoxLog log;
    uvclq73::BoxWatcher watcher(log.callback(), uvclq73::BoxWatcher::Mode::Dismiss);
    Camera camera(uvclq73::Model{});
    ASSERT_TRUE(camera.isOpen());
    c.script();
    std::optional<uvclq73::LedLevel> led = camera.ledLevel();
    ASSERT_EQ(led.has_value(), c.led.has_value());
    if (led) {
      EXPECT_EQ(led->level, c.led->level);
      EXPECT_EQ(led->valid, c.led->valid);
    }
    std::optional<uvclq73::Exposure> exposure = camera.exposure();
    ASSERT_EQ(exposure.has_value(), c.exposure.has_value());
    if (exposure) {
      EXPECT_EQ(exposure->value, c.exposure->value);
      EXPECT_EQ(exposure->mode, c.exposure->mode);
    }
    EXPECT_EQ(log.boxes().size(), c.boxes);
    uvclq73::sim::clearRefusal();
  }
}

TEST_F(CameraTest, SerialIsTheSixteenCharacters) {
  Camera camera(uvclq73::Model{});
  uvclq73::sim::setSerial("ABCDEFGHIJKLMNOP");
  EXPECT_EQ(camera.serial(), "ABCDEFGHIJKLMNOP");
}

}  // namespace
