// Camera: the open and close it owns, and its typed reads.
#include <utility>

#include "layer_fixture.h"

using namespace layertest;
using uvclq73::Camera;

namespace {

size_t count(uint32_t entry) { return camsim::calls(entry).size(); }

bool cameraClosed() {
  camsim::Guard guard;
  for (int32_t h : camsim::state().openHandles)
    if (h != -1) return false;
  return true;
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
    camsim::clearCalls();
    {
      Camera camera = c.make();
      EXPECT_TRUE(camera.isOpen());
      EXPECT_TRUE(static_cast<bool>(camera));
      std::vector<camsim::Call> opens = camsim::calls(CAMSIM_CALL_OPEN);
      ASSERT_EQ(opens.size(), 1u);
      EXPECT_EQ(opens[0].arg0, c.vendor);
      EXPECT_EQ(opens[0].arg1, c.product);
      EXPECT_EQ(count(CAMSIM_CALL_CLOSE), 0u);
    }
    EXPECT_EQ(count(CAMSIM_CALL_CLOSE), 1u);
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
    EXPECT_EQ(count(CAMSIM_CALL_CLOSE), 0u);
    EXPECT_FALSE(cameraClosed());
  }
  EXPECT_EQ(count(CAMSIM_CALL_CLOSE), 1u);
  EXPECT_TRUE(cameraClosed());
}

TEST_F(CameraTest, AnExplicitCloseIsTheOnlyClose) {
  Camera camera(uvclq73::Model{});
  EXPECT_TRUE(camera.close());
  EXPECT_FALSE(camera.isOpen());
  EXPECT_TRUE(camera.close());
  EXPECT_EQ(count(CAMSIM_CALL_CLOSE), 1u);
}

// A verified open that fails on the serial record leaves the camera open in
// the library: the object is not open, and still closes it.
TEST_F(CameraTest, AFailedOpenStillClosesWhatTheLibraryLeftOpen) {
  BoxLog log;
  uvclq73::BoxWatcher watcher(log.callback(), uvclq73::BoxWatcher::Mode::Dismiss);
  ASSERT_TRUE(watcher.attached());
  camsim::refuse(0x1002, 0);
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
         camsim::setPage({100, 50, 5, 1, 0});
         camsim::setExposure(640, 1);
       },
       uvclq73::LedLevel{5, true}, uvclq73::Exposure{640, ExposureMode::Manual}, 0},
      {"out-of-range level, camera's auto",
       [] {
         camsim::setPage({100, 50, 9, 1, 0});
         camsim::setExposure(77, 0);
       },
       uvclq73::LedLevel{9, false}, uvclq73::Exposure{77, ExposureMode::Auto}, 0},
      {"unnamed mode", [] { camsim::setExposure(12, 7); }, uvclq73::LedLevel{0, true},
       uvclq73::Exposure{12, ExposureMode::Unknown}, 0},
      {"refused", [] { camsim::refuse(0xFFFFFFFF, 0); }, std::nullopt, std::nullopt, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    camsim::reset();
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
    camsim::clearRefusal();
  }
}

TEST_F(CameraTest, SerialIsTheSixteenCharacters) {
  Camera camera(uvclq73::Model{});
  camsim::setSerial("ABCDEFGHIJKLMNOP");
  EXPECT_EQ(camera.serial(), "ABCDEFGHIJKLMNOP");
}

}  // namespace
