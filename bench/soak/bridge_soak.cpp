// lq73_bridge_soak: the fault soak of a 64-bit host. First the helper is
// killed at chosen moments, each made to happen: after the n-th call of a
// helper, under calls held in the simulated camera, while a relayed box is
// up, just before an unload. Then host threads drive every export of the
// 64-bit UvcLq73.dll in random order, the poller sends to a real window, the
// simulated camera refuses, fails and delays at random, the library is
// unloaded and loaded again now and then, and the helper is killed at
// random moments on top. Every call must return, every box must be the
// library's or the bridge's "helper ended" box, and at the end no helper,
// handle or thread of the bridge may be left and the run log must hold only
// known records.
//
//   lq73_bridge_soak [--ops N] [--seconds N] [--seed N] [--threads N]
//
// --ops N: N random operations, with --seconds as a cap (a slow machine runs
// the same operations more slowly; a run the cap cuts short says so). Without
// --ops the random part runs for --seconds.
#include <windows.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "box_observer.h"
#include "bridged.h"
#include "camsim_control.h"
#include "library_test.h"
#include "lq73_library.h"
#include "message_window.h"
#include "open_handles.h"
#include "own_events.h"
#include "process_probe.h"
#include "soak_checks.h"
#include "srw_lock.h"
#include "test_paths.h"
#include "win_thread.h"

namespace {

constexpr uint32_t kUsbId = CAMSIM_DEFAULT_USB_ID;  // the simulated camera's default model
constexpr uint32_t kRefusePermille = 40, kOpenFailPermille = 150, kResetFailPermille = 100;
constexpr uint32_t kMaxDelayMs = 3;
// Bounds of the waits for what a forced case has set in motion: far beyond
// a process start or a call on a busy two-core machine.
constexpr DWORD kPatienceMs = 60000;
// How long the end state may take to come back (threads Wine ends late).
constexpr DWORD kSettleMs = 20000;
// Each forced case runs this often, so a leak per kill shows as more than one
// handle.
constexpr int kRounds = 2;
const std::wstring kEnded = LQ73_BRIDGE_BOX_HELPER_ENDED;

struct Options {
  double seconds = 30;
  long ops = 0;  // 0: run for `seconds`
  uint64_t seed = 0;
  int threads = 2;
};

bool parse(int argc, char **argv, Options &o) {
  o.seed = GetTickCount() ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 20);
  bool secondsGiven = false;
  // Every option takes a value: they come in pairs.
  for (int i = 1; i < argc; i += 2) {
    std::string a = argv[i];
    const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--seconds" && v) {
      o.seconds = std::atof(v);
      secondsGiven = true;
    } else if (a == "--ops" && v) {
      o.ops = std::atol(v);
    } else if (a == "--seed" && v) {
      o.seed = std::strtoull(v, nullptr, 0);
    } else if (a == "--threads" && v) {
      o.threads = std::atoi(v);
    } else {
      std::fprintf(stderr,
                   "usage: lq73_bridge_soak [--ops N] [--seconds N] [--seed N] [--threads N]\n");
      return false;
    }
  }
  if (o.ops > 0 && !secondsGiven) o.seconds = 120;  // the cap
  return o.seconds > 0 && o.ops >= 0 && o.threads >= 1 && o.threads <= 8;
}

// The library ends its helper at its unload, in a bounded time of its own;
// a busy machine may take longer to have the process gone from the list.
bool noHelperWithin(DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (!uvclq73::test::helperProcessesOf().empty()) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(20);
  }
  return true;
}

bool processGone(DWORD pid) {
  HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (p == nullptr) return true;
  bool gone = WaitForSingleObject(p, 0) == WAIT_OBJECT_0;
  CloseHandle(p);
  return gone;
}

std::string texts(const std::vector<uvclq73::test::Box> &boxes) {
  std::string out;
  for (const uvclq73::test::Box &b : boxes)
    out += (out.empty() ? "\"" : ", \"") + uvclq73::test::narrow(b.text) + "\"";
  return out.empty() ? "none" : out;
}

class BridgeSoak {
 public:
  explicit BridgeSoak(const Options &o) : options_(o) {}
  int run();

 private:
  // The forced cases; each fails with what went wrong and returns false when
  // the run cannot go on.
  bool killAfterCalls(int n);
  bool killUnderHeldCalls(int n);
  bool killWithBoxUp();
  bool killBeforeUnload();
  bool forcedCases();

  DWORD soleHelper(const char *what);
  bool kill(DWORD pid);
  bool expectBoxes(const char *what, const std::vector<std::wstring> &expected);
  void noteHandles(const char *what) const;

  void worker(uint32_t seed, double until);
  void call(std::mt19937 &rng);
  void killHelpers();
  void takeBoxes();
  bool settle(std::vector<uvclq73::bench::OpenHandle> &added, size_t &threadsAfter);
  void fail(const std::string &what) {
    std::lock_guard<uvclq73::bench::soak::SrwLock> lock(failLock_);
    if (failures_.size() < 20) failures_.push_back(what);
  }

  Options options_;
  uvclq73::test::Lq73Library lib_;
  // Made anew for each part of the run: their locks and threads are gone
  // when the process is compared with its start.
  std::unique_ptr<uvclq73::test::BoxObserver> boxes_;
  std::unique_ptr<uvclq73::test::MessageWindow> window_;
  SRWLOCK hostLock_ = SRWLOCK_INIT;         // shared by calls, exclusive for a reload
  uvclq73::bench::soak::SrwLock failLock_;  // failures_ and the box tallies
  std::vector<std::string> failures_;
  std::atomic<long> ops_{0};
  std::atomic<int> calls_{0}, kills_{0}, reloads_{0}, messages_{0}, forcedKills_{0};
  int boxesSeen_ = 0, helperEnded_ = 0, halfRead_ = 0;
  size_t handlesAtStart_ = 0;
  size_t threadsAtStart_ = 0;
  std::vector<uvclq73::bench::OpenHandle> handleListAtStart_;
};

DWORD BridgeSoak::soleHelper(const char *what) {
  std::vector<DWORD> helpers = uvclq73::test::helperProcessesOf();
  if (helpers.size() == 1) return helpers[0];
  fail(std::string(what) + ": " + std::to_string(helpers.size()) + " helpers, not one");
  return 0;
}

bool BridgeSoak::kill(DWORD pid) {
  HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  if (p == nullptr) return false;
  const bool gone =
      TerminateProcess(p, 0xDEAD) && WaitForSingleObject(p, kPatienceMs) == WAIT_OBJECT_0;
  CloseHandle(p);
  // The calls and the load it cut off never finished in the camera, and a
  // call it held never left its hold.
  uvclq73::sim::forgetEndedHelper();
  {
    uvclq73::sim::Guard guard;
    InterlockedExchange(&uvclq73::sim::state().heldNow, 0);
  }
  if (!gone) fail("helper " + std::to_string(pid) + " still there 60 s after TerminateProcess");
  return gone;
}

bool BridgeSoak::expectBoxes(const char *what, const std::vector<std::wstring> &expected) {
  // A call that returned has its boxes recorded.
  const std::vector<uvclq73::test::Box> seen = boxes_->takeBoxes();
  bool same = seen.size() == expected.size();
  for (size_t i = 0; same && i < seen.size(); ++i) same = seen[i].text == expected[i];
  if (!same) {
    std::vector<uvclq73::test::Box> wanted(expected.size());
    for (size_t i = 0; i < expected.size(); ++i) wanted[i].text = expected[i];
    fail(std::string(what) + ": boxes " + texts(seen) + ", expected " + texts(wanted));
  }
  return same;
}

void BridgeSoak::noteHandles(const char *what) const {
  const size_t now = uvclq73::bench::openCount(
      uvclq73::bench::soak::withoutOwnEvents(uvclq73::bench::openHandles()));
  std::printf("  %-44s open handles %zu (%+ld against the start)\n", what, now,
              static_cast<long>(now) - static_cast<long>(handlesAtStart_));
}

// Killed between calls, after the n-th call of the helper: the next call
// finds its channel broken, the one after starts a new helper.
bool BridgeSoak::killAfterCalls(int n) {
  const std::string what = "killed after call " + std::to_string(n);
  if (lib_.OpenDevice(kUsbId) != 1) {
    fail(what + ": the open failed");
    return false;
  }
  int32_t level = 0;
  for (int i = 1; i < n; ++i)
    if (lib_.GetLEDValue(&level) != 1) fail(what + ": call " + std::to_string(i + 1) + " failed");
  const DWORD helper = soleHelper(what.c_str());
  if (helper == 0 || !kill(helper)) return false;
  ++forcedKills_;
  if (lib_.TrigSingleAF() != 0) fail(what + ": the next call succeeded");
  expectBoxes(what.c_str(), {kEnded});
  if (!uvclq73::test::helperProcessesOf().empty())
    fail(what + ": a helper is left after the failure");
  if (lib_.OpenDevice(kUsbId) != 1) fail(what + ": no open after the failure");
  const DWORD next = soleHelper(what.c_str());
  if (next == helper) fail(what + ": the same helper again");
  expectBoxes(what.c_str(), {});
  return lib_.CloseDevice() == 1;
}

// Killed while n calls wait inside the simulated camera: each returns with
// the "helper ended" box.
bool BridgeSoak::killUnderHeldCalls(int n) {
  const std::string what = "killed under " + std::to_string(n) + " held call(s)";
  if (lib_.OpenDevice(kUsbId) != 1) {
    fail(what + ": the open failed");
    return false;
  }
  const DWORD helper = soleHelper(what.c_str());
  if (helper == 0) return false;
  uvclq73::sim::holdCalls(kCamSimCallIoctl);
  std::vector<int32_t> results(static_cast<size_t>(n), -1);
  std::vector<std::unique_ptr<uvclq73::bench::soak::WinThread>> calls;
  calls.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    calls.push_back(std::make_unique<uvclq73::bench::soak::WinThread>([this, &results, i] {
      int32_t level = 0;
      results[static_cast<size_t>(i)] = lib_.GetLEDValue(&level);
    }));
  bool ok = uvclq73::sim::waitHeld(n, kPatienceMs);
  if (!ok) fail(what + ": the calls never reached the camera's hold in 60 s");
  kill(helper);
  ++forcedKills_;
  uvclq73::sim::releaseHeld();
  for (const auto &c : calls)
    if (!c->finished(kPatienceMs)) {
      std::printf("FAIL: %s: a call did not return within 60 s of the kill\n", what.c_str());
      std::fflush(stdout);
      // A hung library call cannot be taken back; the process ends here.
      TerminateProcess(GetCurrentProcess(), 3);
    }
  for (int32_t r : results)
    if (r != 0) fail(what + ": a call cut off by the kill returned " + std::to_string(r));
  expectBoxes(what.c_str(), std::vector<std::wstring>(static_cast<size_t>(n), kEnded));
  if (!uvclq73::test::helperProcessesOf().empty()) fail(what + ": a helper is left");
  return ok;
}

// Killed while a box of the helper's library is up on the calling thread:
// once the box is answered the call finds the helper gone.
bool BridgeSoak::killWithBoxUp() {
  const char *what = "killed with a relayed box up";
  if (lib_.OpenDevice(kUsbId) != 1) {
    fail(std::string(what) + ": the open failed");
    return false;
  }
  const DWORD helper = soleHelper(what);
  if (helper == 0) return false;
  boxes_->hold(true);
  uvclq73::sim::refuse(0xFFFFFFFFu, ERROR_GEN_FAILURE, 1);
  int32_t result = -1;
  uvclq73::bench::soak::WinThread call([this, &result] { result = lib_.SetLEDValue(5); });
  const bool up = boxes_->waitFor(1, kPatienceMs);
  if (!up) fail(std::string(what) + ": no box within 60 s");
  kill(helper);
  ++forcedKills_;
  boxes_->hold(false);
  if (!call.finished(kPatienceMs)) {
    std::printf("FAIL: %s: the call did not return within 60 s of the kill\n", what);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  uvclq73::sim::clearRefusal();
  if (result != 0) fail(std::string(what) + ": the call returned " + std::to_string(result));
  expectBoxes(what, {L"NG: SetLEDValue", kEnded});
  if (!uvclq73::test::helperProcessesOf().empty()) fail(std::string(what) + ": a helper is left");
  return up;
}

// Killed with its channels idle, then the library unloaded and loaded again
// before any call noticed.
bool BridgeSoak::killBeforeUnload() {
  const char *what = "killed just before an unload";
  if (lib_.OpenDevice(kUsbId) != 1) {
    fail(std::string(what) + ": the open failed");
    return false;
  }
  const DWORD helper = soleHelper(what);
  if (helper == 0 || !kill(helper)) return false;
  ++forcedKills_;
  if (!lib_.unload()) fail(std::string(what) + ": UvcLq73.dll still loaded after the unload");
  if (!lib_.load()) {
    fail(std::string(what) + ": reload: " + lib_.error());
    return false;
  }
  expectBoxes(what, {});
  return true;
}

bool BridgeSoak::forcedCases() {
  std::printf("forced kills:\n");
  for (int round = 0; round < kRounds; ++round) {
    for (int n : {1, 2, 5}) {
      if (!killAfterCalls(n)) return false;
      noteHandles(("killed after call " + std::to_string(n)).c_str());
    }
    for (int n : {1, 2}) {
      if (!killUnderHeldCalls(n)) return false;
      noteHandles(("killed under " + std::to_string(n) + " held call(s)").c_str());
    }
    if (!killWithBoxUp()) return false;
    noteHandles("killed with a relayed box up");
    if (!killBeforeUnload()) return false;
    noteHandles("killed just before an unload");
  }
  return true;
}

void BridgeSoak::killHelpers() {
  for (DWORD pid : uvclq73::test::helperProcessesOf()) {
    HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (p == nullptr) continue;
    TerminateProcess(p, 0xDEAD);
    WaitForSingleObject(p, kPatienceMs);
    CloseHandle(p);
    ++kills_;
  }
  // The calls and the load it cut off never finished in the camera.
  uvclq73::sim::forgetEndedHelper();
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
      lib_.StartThreadToDetectPropChange(window_->hwnd());
      break;
  }
  ++calls_;
}

void BridgeSoak::worker(uint32_t seed, double until) {
  std::mt19937 rng(seed);
  // With --ops the count ends the run and the time is only a cap.
  while (uvclq73::bench::nowSeconds() < until) {
    if (ops_++ >= options_.ops && options_.ops > 0) break;
    unsigned r = rng() % 200;
    if (r == 0) {
      AcquireSRWLockExclusive(&hostLock_);
      lib_.SetDetectMsg(0, 0, 0, 0, 0);
      lib_.CloseDevice();
      if (!lib_.unload()) fail("an unload left the library loaded");
      if (!noHelperWithin(kPatienceMs)) fail("a helper still there 60 s after an unload");
      if (!lib_.load()) fail("reload: " + lib_.error());
      ++reloads_;
      ReleaseSRWLockExclusive(&hostLock_);
    } else if (r < 4) {
      // Under the shared lock: other threads' calls may be under way.
      AcquireSRWLockShared(&hostLock_);
      killHelpers();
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
  for (const uvclq73::test::Box &box : boxes_->takeBoxes()) {
    std::lock_guard<uvclq73::bench::soak::SrwLock> lock(failLock_);
    ++boxesSeen_;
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
    if (uvclq73::bench::soak::classifyBox(box, why) == uvclq73::bench::soak::BoxKind::Fault &&
        failures_.size() < 20)
      failures_.push_back("box \"" + uvclq73::test::narrow(box.text) + "\": " + why);
  }
}

// Waits (bounded) until the process holds no thread and no handle more than
// at the start; what is still more at the end of the patience is the answer.
bool BridgeSoak::settle(std::vector<uvclq73::bench::OpenHandle> &added, size_t &threadsAfter) {
  const DWORD start = GetTickCount();
  for (;;) {
    threadsAfter = uvclq73::bench::threadCount();
    const std::vector<uvclq73::bench::OpenHandle> now =
        uvclq73::bench::soak::withoutOwnEvents(uvclq73::bench::openHandles());
    added = uvclq73::bench::newHandles(handleListAtStart_, now);
    const bool handlesBack = uvclq73::bench::openCount(now) <= handlesAtStart_ && added.empty();
    if (threadsAfter <= threadsAtStart_ && handlesBack) return true;
    if (GetTickCount() - start > kSettleMs) return false;
    Sleep(100);
  }
}

int BridgeSoak::run() {
  std::printf("lq73_bridge_soak: seed %" PRIu64 " (rerun with --seed %" PRIu64 "), ", options_.seed,
              options_.seed);
  if (options_.ops > 0)
    std::printf("%ld random operations (cap %.0f s), ", options_.ops, options_.seconds);
  else
    std::printf("%.0f s of random operations, ", options_.seconds);
  std::printf("%d host threads\n", options_.threads);
  std::fflush(stdout);
  const std::wstring workDir = uvclq73::test::makeTempDir(L"lq73bsoak");
  if (workDir.empty() || !SetCurrentDirectoryW(workDir.c_str())) {
    std::printf("FAIL: no working folder\n");
    return 1;
  }
  uvclq73::test::useOwnCamera();
  uvclq73::sim::reset();

  // The warm-up: a load, a helper, a relayed box, an unload, with the box
  // observer and the window, so that what Wine keeps after their first use
  // is there already when the start is measured without them.
  boxes_ = std::make_unique<uvclq73::test::BoxObserver>();
  window_ = std::make_unique<uvclq73::test::MessageWindow>();
  int32_t level = 0;
  uvclq73::sim::refuse(0xFFFFFFFFu, ERROR_GEN_FAILURE, 1);
  if (!lib_.load() || lib_.OpenDevice(kUsbId) != 1 || lib_.GetLEDValue(&level) != 0 ||
      lib_.CloseDevice() != 1 || uvclq73::test::helperProcessesOf().size() != 1 || !lib_.unload()) {
    std::printf("FAIL: warm-up: %s\n", lib_.error().c_str());
    return 1;
  }
  uvclq73::sim::clearRefusal();
  // This thread's message queue (a handle Wine keeps until the thread ends)
  // made now, not at its first box of the run.
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(window_->hwnd(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
  boxes_->takeBoxes();
  window_.reset();
  boxes_.reset();
  threadsAtStart_ = uvclq73::bench::threadCount();
  handleListAtStart_ = uvclq73::bench::soak::withoutOwnEvents(uvclq73::bench::openHandles());
  handlesAtStart_ = uvclq73::bench::openCount(handleListAtStart_);

  boxes_ = std::make_unique<uvclq73::test::BoxObserver>();
  window_ = std::make_unique<uvclq73::test::MessageWindow>();
  window_->onMessage([this](const uvclq73::test::Msg &) { ++messages_; });
  if (!lib_.load()) {
    std::printf("FAIL: %s\n", lib_.error().c_str());
    return 1;
  }
  const bool forcedOk = forcedCases();

  uint64_t seed = options_.seed;
  uvclq73::sim::setFaults(static_cast<uint32_t>(seed) | 1u, kRefusePermille, kOpenFailPermille,
                          kResetFailPermille, kMaxDelayMs);
  const double started = uvclq73::bench::nowSeconds();
  const double until = started + options_.seconds;
  std::vector<std::unique_ptr<uvclq73::bench::soak::WinThread>> threads;
  threads.reserve(static_cast<size_t>(options_.threads));
  if (forcedOk)
    for (int i = 0; i < options_.threads; ++i)
      threads.push_back(std::make_unique<uvclq73::bench::soak::WinThread>([this, i, until, seed] {
        worker(static_cast<uint32_t>(seed >> (i % 32)) + 977u * static_cast<uint32_t>(i), until);
      }));
  // A worker stuck in a call long after the cap is a hung call.
  const double left = until - uvclq73::bench::nowSeconds();
  const DWORD patienceMs = (left > 0 ? static_cast<DWORD>(left * 1000) : 0) + kPatienceMs;
  const DWORD waitStart = GetTickCount();
  for (const auto &t : threads) {
    const DWORD spent = GetTickCount() - waitStart;
    if (!t->finished(spent < patienceMs ? patienceMs - spent : 0)) {
      std::printf("FAIL: a host thread is stuck in a call 60 s after the run's end\n");
      std::fflush(stdout);
      // A hung library call cannot be taken back; the process ends here.
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }
  threads.clear();
  const double took = uvclq73::bench::nowSeconds() - started;
  // Each thread's last look at the count runs it past the end.
  const long opsDone = options_.ops > 0 && ops_ > options_.ops ? options_.ops : ops_.load();

  lib_.SetDetectMsg(0, 0, 0, 0, 0);
  lib_.CloseDevice();
  uvclq73::sim::setFaults(0, 0, 0, 0, 0);
  if (!lib_.unload()) fail("UvcLq73.dll still loaded after the last unload");
  if (!noHelperWithin(kPatienceMs)) fail("a helper still there 60 s after the last unload");
  takeBoxes();
  window_.reset();
  boxes_.reset();
  std::vector<uvclq73::bench::OpenHandle> added;
  size_t threadsAfter = 0;
  if (!settle(added, threadsAfter)) {
    if (threadsAfter > threadsAtStart_)
      fail(std::to_string(threadsAfter - threadsAtStart_) + " thread(s) more than at the start");
    const size_t handlesAfter = uvclq73::bench::openCount(
        uvclq73::bench::soak::withoutOwnEvents(uvclq73::bench::openHandles()));
    if (handlesAfter > handlesAtStart_)
      fail(std::to_string(handlesAfter - handlesAtStart_) + " handle(s) more than at the start");
    for (const uvclq73::bench::OpenHandle &h : added)
      fail("new handle " + uvclq73::bench::describe(h));
  }

  uvclq73::bench::soak::LogCheck log = uvclq73::bench::soak::checkRunLog(workDir);
  if (!log.ok) {
    fail("run log: " + log.error);
    for (const std::wstring &m : log.unknown)
      fail("run log record \"" + uvclq73::test::narrow(m) + "\"");
  }
  SetCurrentDirectoryW(uvclq73::test::exeDir().c_str());
  uvclq73::test::removeTree(workDir);

  std::printf("forced kills %d, then %s\n", forcedKills_.load(),
              forcedOk ? "the random part" : "no random part: a forced case failed");
  if (options_.ops > 0 && opsDone < options_.ops)
    std::printf("note: the %.0f s cap ended the random part after %ld of %ld operations\n",
                options_.seconds, opsDone, options_.ops);
  std::printf(
      "random part: %ld operations in %.1f s: calls %d, helpers killed %d, reloads %d, messages "
      "%d, boxes %d (%d of them \"helper ended\", %d half read as their helper was killed)\n",
      opsDone, took, calls_.load(), kills_.load(), reloads_.load(), messages_.load(), boxesSeen_,
      helperEnded_, halfRead_);
  std::printf(
      "threads %zu at the start, %zu at the end; handles %zu at the start, %zu at the end\n",
      threadsAtStart_, threadsAfter, handlesAtStart_,
      uvclq73::bench::openCount(
          uvclq73::bench::soak::withoutOwnEvents(uvclq73::bench::openHandles())));
  const std::vector<uvclq73::bench::OpenHandle> all = uvclq73::bench::openHandles();
  std::printf("events of this program's thread library, not counted: %zu\n",
              uvclq73::bench::openCount(all) -
                  uvclq73::bench::openCount(uvclq73::bench::soak::withoutOwnEvents(all)));
  std::printf("run log %zu records\n", log.records);
  for (const std::string &f : failures_) std::printf("FAIL: %s\n", f.c_str());
  std::printf("%s\n", failures_.empty() ? "PASS" : "FAIL");
  return failures_.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  if (!parse(argc, argv, options)) return 2;
  setvbuf(stdout, nullptr, _IOLBF, 4096);
  if (!uvclq73::bench::soak::watchOwnEvents())
    std::printf("note: the thread library's own events cannot be told apart here\n");
  BridgeSoak soak(options);
  return soak.run();
}
