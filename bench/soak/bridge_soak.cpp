// lq73_bridge_soak: the fault soak of a 64-bit host. Host threads drive every
// export of the 64-bit UvcLq73.dll in random order, the poller sends to a
// real window, the simulated camera refuses, fails and delays at random, the
// library is unloaded and loaded again now and then, and the helper process
// is killed at random moments (under a call or between calls). Every call
// must return, every box must be the library's or the bridge's "helper
// ended" box, and at the end no helper, handle or thread of the bridge may
// be left and the run log must hold only known records.
//
//   lq73_bridge_soak [--seconds N] [--seed N] [--threads N]
#include <windows.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "box_observer.h"
#include "bridged.h"
#include "camsim_control.h"
#include "library_test.h"
#include "lq73_library.h"
#include "message_window.h"
#include "open_handles.h"
#include "process_probe.h"
#include "soak_checks.h"
#include "test_paths.h"

namespace {

constexpr uint32_t kUsbId = 0x04F2A002;
constexpr uint32_t kRefusePermille = 40, kOpenFailPermille = 150, kResetFailPermille = 100;
constexpr uint32_t kMaxDelayMs = 3;

struct Options {
  double seconds = 30;
  uint64_t seed = 0;
  int threads = 2;
};

bool parse(int argc, char **argv, Options &o) {
  o.seed = GetTickCount() ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 20);
  // Every option takes a value: they come in pairs.
  for (int i = 1; i < argc; i += 2) {
    std::string a = argv[i];
    const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--seconds" && v) {
      o.seconds = std::atof(v);
    } else if (a == "--seed" && v) {
      o.seed = std::strtoull(v, nullptr, 0);
    } else if (a == "--threads" && v) {
      o.threads = std::atoi(v);
    } else {
      std::fprintf(stderr, "usage: lq73_bridge_soak [--seconds N] [--seed N] [--threads N]\n");
      return false;
    }
  }
  return o.seconds > 0 && o.threads >= 1 && o.threads <= 8;
}

bool processGone(DWORD pid) {
  HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (p == nullptr) return true;
  bool gone = WaitForSingleObject(p, 0) == WAIT_OBJECT_0;
  CloseHandle(p);
  return gone;
}

class BridgeSoak {
 public:
  explicit BridgeSoak(const Options &o) : options_(o) {}
  int run();

 private:
  void worker(uint32_t seed, double until);
  void call(std::mt19937 &rng);
  void killHelper();
  void takeBoxes();
  void fail(const std::string &what) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failures_.size() < 20) failures_.push_back(what);
  }

  Options options_;
  lq73test::Lq73Library lib_;
  lq73test::BoxObserver boxes_;
  lq73test::MessageWindow window_;
  SRWLOCK hostLock_ = SRWLOCK_INIT;  // shared by calls, exclusive for a reload
  std::mutex mutex_;
  std::vector<std::string> failures_;
  std::atomic<int> calls_{0}, kills_{0}, reloads_{0}, messages_{0};
  int boxes_seen_ = 0, helperEnded_ = 0, halfRead_ = 0;
};

void BridgeSoak::killHelper() {
  for (DWORD pid : lq73test::helperProcessesOf()) {
    HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (p == nullptr) continue;
    TerminateProcess(p, 0xDEAD);
    WaitForSingleObject(p, 10000);
    CloseHandle(p);
    ++kills_;
  }
  // The calls and the load it cut off never finished in the camera.
  camsim::forgetEndedHelper();
}

void BridgeSoak::call(std::mt19937 &rng) {
  auto pick = [&](unsigned n) { return static_cast<int32_t>(rng() % n); };
  int32_t a = 0, b = 0;
  switch (rng() % 20) {
    case 0:
    case 1:
      lib_.OpenDevice(pick(5) ? kUsbId : 0x04F20000u | (rng() & 0xFFFFu));
      break;
    case 2:
      lib_.OpenVorixDevice(pick(2) ? LQ73_MODEL_3322 : LQ73_MODEL_6688);
      break;
    case 3:
      lib_.CloseDevice();
      break;
    case 4: {
      int32_t index = pick(18) - 1;
      char c = lib_.ReadHardWareSN(index);
      if ((index < 0 || index > 15) && c != 'F') fail("serial index out of range without 'F'");
      break;
    }
    case 5:
      lib_.GetLEDValue(&a);
      break;
    case 6:
      lib_.UserActiveCheck();
      break;
    case 7:
      lib_.TrigSingleAF();
      break;
    case 8:
      lib_.SetLEDValue(pick(7));
      break;
    case 9:
      lib_.GetExpValue(&a, &b);
      break;
    case 10:
      lib_.SetExpValue(pick(1000), 1 + pick(2));
      break;
    case 11:
      lib_.OpenSensor();
      break;
    case 12:
      lib_.CloseSensor();
      break;
    case 13:
      lib_.StandbySensor();
      break;
    case 14:
      lib_.ResumeSensor();
      break;
    case 15:
      lib_.GetSensorStandbyTime();
      break;
    case 16:
      lib_.SetSensorStandbyTime(static_cast<uint32_t>(pick(120)));
      break;
    case 17:
      lib_.SetSensorSetting(pick(11) - 1);
      break;
    case 18:
      lib_.SetDetectMsg(pick(2), pick(2), pick(2), pick(2), pick(2));
      break;
    default:
      lib_.StartThreadToDetectPropChange(window_.hwnd());
      break;
  }
  ++calls_;
}

void BridgeSoak::worker(uint32_t seed, double until) {
  std::mt19937 rng(seed);
  while (lq73bench::nowSeconds() < until) {
    unsigned r = rng() % 200;
    if (r == 0) {
      AcquireSRWLockExclusive(&hostLock_);
      lib_.SetDetectMsg(0, 0, 0, 0, 0);
      lib_.CloseDevice();
      if (!lib_.unload() || !lq73test::helperProcessesOf().empty())
        fail("an unload left the library or its helper");
      if (!lib_.load()) fail("reload: " + lib_.error());
      ++reloads_;
      ReleaseSRWLockExclusive(&hostLock_);
    } else if (r < 4) {
      // Under the shared lock: other threads' calls may be under way.
      AcquireSRWLockShared(&hostLock_);
      killHelper();
      ReleaseSRWLockShared(&hostLock_);
    } else {
      AcquireSRWLockShared(&hostLock_);
      call(rng);
      ReleaseSRWLockShared(&hostLock_);
    }
    if (rng() % 16 == 0) takeBoxes();
  }
}

void BridgeSoak::takeBoxes() {
  for (const lq73test::Box &box : boxes_.takeBoxes()) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++boxes_seen_;
    // A helper killed under a call, or while it was starting (its control
    // pipe then breaks before its hello).
    wchar_t killedAtStart[128];
    swprintf(killedAtStart, 128, LQ73_BRIDGE_BOX_START_FAILED, ERROR_BROKEN_PIPE);
    if (box.text == LQ73_BRIDGE_BOX_HELPER_ENDED || box.text == killedAtStart) {
      ++helperEnded_;
      continue;
    }
    // A box whose helper was killed while the observer read it comes out
    // half read.
    if (!box.wellFormed() && box.processId != GetCurrentProcessId() && processGone(box.processId)) {
      ++halfRead_;
      continue;
    }
    std::string why;
    if (lq73soak::classifyBox(box, why) == lq73soak::BoxKind::Fault && failures_.size() < 20)
      failures_.push_back("box \"" + lq73test::narrow(box.text) + "\": " + why);
  }
}

int BridgeSoak::run() {
  std::printf("lq73_bridge_soak: seed %" PRIu64 " (rerun with --seed %" PRIu64
              "), %.0f s, %d host threads\n",
              options_.seed, options_.seed, options_.seconds, options_.threads);
  std::fflush(stdout);
  const std::wstring workDir = lq73test::makeTempDir(L"lq73bsoak");
  if (workDir.empty() || !SetCurrentDirectoryW(workDir.c_str())) {
    std::printf("FAIL: no working folder\n");
    return 1;
  }
  window_.onMessage([this](const lq73test::Msg &) { ++messages_; });
  lq73test::useOwnCamera();
  camsim::reset();
  uint64_t seed = options_.seed;
  camsim::setFaults(static_cast<uint32_t>(seed) | 1u, kRefusePermille, kOpenFailPermille,
                    kResetFailPermille, kMaxDelayMs);

  // The baseline: the library loaded once and unloaded, so that what Wine
  // keeps after a first load is there already.
  if (!lib_.load() || lib_.OpenDevice(kUsbId) < 0 || !lib_.unload()) {
    std::printf("FAIL: %s\n", lib_.error().c_str());
    return 1;
  }
  takeBoxes();
  const size_t threadsBefore = lq73bench::threadCount();
  const size_t handlesBefore = lq73bench::handleCount().count;
  const std::vector<lq73bench::OpenHandle> handleListBefore = lq73bench::openHandles();
  if (!lib_.load()) return 1;

  const double until = lq73bench::nowSeconds() + options_.seconds;
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(options_.threads));
  for (int i = 0; i < options_.threads; ++i)
    threads.emplace_back([this, i, until, seed] {
      worker(static_cast<uint32_t>(seed >> (i % 32)) + 977u * static_cast<uint32_t>(i), until);
    });
  for (std::thread &t : threads) t.join();

  lib_.SetDetectMsg(0, 0, 0, 0, 0);
  lib_.CloseDevice();
  camsim::setFaults(0, 0, 0, 0, 0);
  if (!lib_.unload()) fail("UvcLq73.dll still loaded after the last unload");
  if (!lq73test::helperProcessesOf().empty()) fail("a helper outlived the unload");
  Sleep(200);
  takeBoxes();
  const size_t threadsAfter = lq73bench::threadCount();
  const size_t handlesAfter = lq73bench::handleCount().count;
  if (threadsAfter > threadsBefore)
    fail(std::to_string(threadsAfter - threadsBefore) + " thread(s) more than at the start");
  // As in the 32-bit soak: one unnamed event more has been seen under heavy
  // load, a lazy allocation on Wine's side; a leak of the bridge grows with
  // its thousands of calls and its helpers.
  const std::vector<lq73bench::OpenHandle> added =
      lq73bench::newHandles(handleListBefore, lq73bench::openHandles());
  const bool oneLazyEvent = handlesAfter == handlesBefore + 1 && added.size() == 1 &&
                            added[0].type == "Event" && added[0].name.empty();
  if (oneLazyEvent) {
    std::printf("note: one unnamed event more than at the start, tolerated\n");
  } else if (handlesAfter > handlesBefore) {
    fail(std::to_string(handlesAfter - handlesBefore) + " handle(s) more than at the start");
    for (const lq73bench::OpenHandle &h : added) fail("new handle: " + h.type + " " + h.name);
  }

  lq73soak::LogCheck log = lq73soak::checkRunLog(workDir);
  if (!log.ok) {
    fail("run log: " + log.error);
    for (const std::wstring &m : log.unknown)
      fail("run log record \"" + lq73test::narrow(m) + "\"");
  }
  SetCurrentDirectoryW(lq73test::exeDir().c_str());
  lq73test::removeTree(workDir);

  std::printf(
      "calls %d, helpers killed %d, reloads %d, messages %d, boxes %d (%d of them "
      "\"helper ended\", %d half read as their helper was killed), run log %zu records\n",
      calls_.load(), kills_.load(), reloads_.load(), messages_.load(), boxes_seen_, helperEnded_,
      halfRead_, log.records);
  if (kills_ == 0) fail("no helper was killed: the run was too short");
  for (const std::string &f : failures_) std::printf("FAIL: %s\n", f.c_str());
  std::printf("%s\n", failures_.empty() ? "PASS" : "FAIL");
  return failures_.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  if (!parse(argc, argv, options)) return 2;
  BridgeSoak soak(options);
  return soak.run();
}
