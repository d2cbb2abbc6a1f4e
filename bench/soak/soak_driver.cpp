// lq73_soak: drives every export of UvcLq73.dll in random order from two host
// threads, with the poller sending to a real window, while the simulated
// camera refuses, fails and delays at random; the library is unloaded and
// loaded again now and then. At the end the process must be as it was after
// the warm-up: no extra threads or handles, cam_interface.dll unloaded, a
// well-formed run log, and no box that the faults cannot explain.
//
//   lq73_soak [--ops N] [--seconds N] [--seed N] [--threads N] [--warmup N] [--keep]
//
// --ops N: N operations in all, with --seconds as a cap (a slow machine runs
// the same operations more slowly; a run the cap cuts short says so); the
// warm-up then makes a tenth as many. Without --ops the run lasts --seconds.
// Each host thread unloads and reloads the DLL at fixed points of its
// sequence, besides the random reloads.
//
// The seed fixes each host thread's sequence of operations and the camera's
// fault sequence; how the threads interleave is up to the scheduler.
//
// This file is the driver (options, phases, the final checks and report);
// the operations and their weights are in op_catalogue.cpp.
#include <windows.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "box_observer.h"
#include "camsim_control.h"
#include "common/srw_guard.h"
#include "lq73_library.h"
#include "message_window.h"
#include "op_catalogue.h"
#include "open_handles.h"
#include "own_events.h"
#include "process_probe.h"
#include "reliability_probes.h"
#include "soak_checks.h"
#include "test_paths.h"
#include "win_thread.h"

namespace uvclq73::bench::soak {
namespace {

using uvclq73::common::ExclusiveGuard;
using uvclq73::common::SharedGuard;

// Fault rates in permille and the longest injected delay.
constexpr uint32_t kRefusePermille = 50;
constexpr uint32_t kOpenFailPermille = 250;
constexpr uint32_t kResetFailPermille = 100;
constexpr uint32_t kMaxDelayMs = 4;
// Far beyond a poll (300 ms plus a request) and a few boxes.
constexpr DWORD kUnloadPatienceMs = 10000;
constexpr DWORD kSettlePatienceMs = 20000;
// The library's bound on a close that waits for a hung request, and what a
// loaded machine may add to it.
constexpr DWORD kCloseBoundMs = 3000;
constexpr DWORD kCloseSlackMs = 2000;
// A host thread inside one operation for this long is stuck.
constexpr DWORD kStuckMs = 45000;
// A close with a hung request that has not returned in this long never will.
constexpr ULONGLONG kCloseHungMs = 30000;
// Each host thread reloads the DLL at these points of its sequence.
constexpr long kReloadEvery = 200, kReloadAt = 50;
// Fewer requests than this may see no random refusal at all.
constexpr uint64_t kRequestsForFaults = 1000;

struct Options {
  double seconds = 60;
  double warmup = 2;
  long ops = 0;  // 0: run for `seconds`
  uint64_t seed = 0;
  bool seedGiven = false;
  int threads = 2;
  bool keep = false;  // keep the working folder
};

uint64_t splitmix(uint64_t &x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

bool parseOptions(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; ++i) {
    auto value = [&](const char *name) -> const char * {
      if (strcmp(argv[i], name) != 0) return nullptr;
      return i + 1 < argc ? argv[++i] : nullptr;
    };
    const char *v;
    if ((v = value("--seconds"))) {
      o.seconds = atof(v);
    } else if ((v = value("--ops"))) {
      o.ops = atol(v);
    } else if ((v = value("--warmup"))) {
      o.warmup = atof(v);
    } else if ((v = value("--seed"))) {
      o.seed = strtoull(v, nullptr, 0);
      o.seedGiven = true;
    } else if ((v = value("--threads"))) {
      o.threads = atoi(v);
    } else if (strcmp(argv[i], "--keep") == 0) {
      o.keep = true;
    } else {
      fprintf(stderr,
              "usage: lq73_soak [--ops N] [--seconds N] [--seed N] [--threads N] [--warmup N] "
              "[--keep]\n");
      return false;
    }
  }
  if (o.seconds <= 0 || o.warmup < 0 || o.ops < 0 || o.threads < 1 || o.threads > 16) {
    fprintf(stderr, "lq73_soak: bad --seconds, --warmup or --threads\n");
    return false;
  }
  if (!o.seedGiven) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t x = static_cast<uint64_t>(now.QuadPart) ^ GetCurrentProcessId();
    o.seed = splitmix(x) % 1000000000ull;
  }
  return true;
}

// Counts of the calls the library made into cam_interface.dll.
struct CameraCalls {
  uint64_t opens = 0, failedOpens = 0, resets = 0, failedResets = 0, closes = 0,
           closesOfUnknown = 0, requests = 0, refused = 0, staleHandle = 0, noCamera = 0,
           malformed = 0, lost = 0;
};

struct ProcessState {
  std::vector<DWORD> threads;
  DWORD handles = 0;  // open ones: a handle another thread closed while it was read is not counted
  std::vector<uvclq73::bench::OpenHandle> handleList;
};

ProcessState measure() {
  ProcessState s;
  s.threads = uvclq73::bench::threadIds();
  s.handleList = withoutOwnEvents(uvclq73::bench::openHandles());
  s.handles = static_cast<DWORD>(uvclq73::bench::openCount(s.handleList));
  return s;
}

class Soak {
 public:
  explicit Soak(const Options &o) : options_(o) {}
  int run();

 private:
  void runPhase(const char *name, double seconds, long ops, uint64_t phaseSeed);
  void worker(size_t index, uint64_t seed, double until, long ops);
  void makeObservers();
  void perform(Op op, std::mt19937 &rng);
  void reload(std::mt19937 &rng);
  bool releaseCamera();
  bool quiesce();
  bool loadLibrary();
  void scanCameraCalls();
  void takeBoxes();
  void fail(const std::string &what);
  bool settled(const ProcessState &base, ProcessState &now);
  void report(const ProcessState &base, const ProcessState &end, bool settledOk);

  Options options_;
  std::wstring workDir_;
  std::unique_ptr<uvclq73::test::Lq73Library> lib_ = std::make_unique<uvclq73::test::Lq73Library>();
  // Made anew around each measure of the process: their locks and threads
  // are gone when it is compared with its start.
  std::unique_ptr<uvclq73::test::BoxObserver> boxes_;
  std::unique_ptr<uvclq73::test::MessageWindow> window_;
  SRWLOCK hostLock_ = SRWLOCK_INIT;  // shared per operation, exclusive for reloads

  std::atomic<long> calls_[kOpCount] = {}, succeeded_[kOpCount] = {};
  std::atomic<long> messages_[5] = {}, badMessages_{0};
  std::atomic<long> loads_{0}, freshLoads_{0}, quickReloads_{0}, fixedReloads_{0};
  std::atomic<long> opsLeft_{0};  // with --ops
  std::vector<std::atomic<DWORD>> busySince_ = std::vector<std::atomic<DWORD>>(16);
  std::vector<std::atomic<int>> currentOp_ = std::vector<std::atomic<int>>(16);

  SRWLOCK reportLock_ = SRWLOCK_INIT;  // what follows
  std::vector<std::string> failures_;
  std::map<std::string, long> repeatedFailures_;
  std::map<std::wstring, long> boxTexts_;
  long boxesSeen_ = 0, openRaceBoxes_ = 0;
  CameraCalls camera_;
  std::vector<CamSimCall> scratch_ = std::vector<CamSimCall>(CAMSIM_LOG_CAPACITY);
};

void Soak::fail(const std::string &what) {
  ExclusiveGuard lock(reportLock_);
  if (++repeatedFailures_[what] == 1) failures_.push_back(what);
}

bool Soak::loadLibrary() {
  const bool fresh = !uvclq73::test::Lq73Library::inProcess();
  if (!lib_->load()) {
    fail("cannot load UvcLq73.dll: " + lib_->error());
    return false;
  }
  ++loads_;
  if (fresh) ++freshLoads_;
  return true;
}

// Closes whatever is open and makes sure cam_interface.dll is released: an
// open whose attempts all failed leaves it loaded until a close, so open and
// close again until one works. Host lock held exclusively.
bool Soak::releaseCamera() {
  for (int i = 0; i < 40; ++i) {
    lib_->CloseDevice();
    if (!uvclq73::sim::interfaceLoaded()) return true;
    lib_->OpenDevice(kUsbId);
  }
  fail("cam_interface.dll stays loaded: no close released it");
  return false;
}

// Host lock held exclusively by the caller's thread; the poller may still run.
void Soak::reload(std::mt19937 &rng) {
  releaseCamera();
  if (rng() % 3 == 0) {
    // Load again at once: the ending poller may still hold the library, so
    // the host gets the same instance back or a fresh one.
    ++quickReloads_;
    lib_->unload(0);
  } else if (!lib_->unload(kUnloadPatienceMs)) {
    fail(
        "UvcLq73.dll still in the process 10 s after FreeLibrary with the camera closed "
        "(a poller did not end)");
  }
  loadLibrary();
}

void Soak::perform(Op op, std::mt19937 &rng) {
  OpContext context{*lib_, rng, window_->hwnd(), [this](const std::string &what) { fail(what); }};
  const bool ok = performOp(op, context);
  ++calls_[op];
  if (ok) ++succeeded_[op];
}

void Soak::worker(size_t index, uint64_t seed, double until, long ops) {
  std::mt19937 rng(static_cast<uint32_t>(seed) ^ static_cast<uint32_t>(seed >> 32));
  int total = 0;
  for (int i = 0; i < kOpCount; ++i) total += opWeight(i);
  // With ops the count ends the phase and the time is only a cap.
  for (long n = 0; uvclq73::bench::nowSeconds() < until && (ops == 0 || opsLeft_-- > 0); ++n) {
    int r = static_cast<int>(rng() % static_cast<unsigned>(total));
    int op = 0;
    while (r >= opWeight(op)) r -= opWeight(op++);
    if (n % kReloadEvery == kReloadAt) {
      op = kReload;
      ++fixedReloads_;
    }
    currentOp_[index] = op;
    busySince_[index] = GetTickCount();
    if (op == kReload) {
      ExclusiveGuard host(hostLock_);
      reload(rng);
      ++calls_[kReload];
      ++succeeded_[kReload];
    } else {
      SharedGuard host(hostLock_);
      perform(static_cast<Op>(op), rng);
    }
    busySince_[index] = 0;
  }
}

// Moves the camera's call log into the tallies, under its own lock so that no
// call is counted twice or lost between reading and clearing.
void Soak::scanCameraCalls() {
  uint32_t n;
  {
    uvclq73::sim::Guard g;
    uvclq73::sim::State &s = uvclq73::sim::state();
    LONG count = s.callCount;
    n = static_cast<uint32_t>(count) < CAMSIM_LOG_CAPACITY ? static_cast<uint32_t>(count)
                                                           : CAMSIM_LOG_CAPACITY;
    memcpy(scratch_.data(), s.calls, n * sizeof(CamSimCall));
    camera_.lost += static_cast<uint32_t>(count) - n;
    InterlockedExchange(&s.callCount, 0);
  }
  ExclusiveGuard lock(reportLock_);
  for (uint32_t i = 0; i < n; ++i) {
    const CamSimCall &c = scratch_[i];
    switch (c.entry) {
      case kCamSimCallOpen:
        ++camera_.opens;
        camera_.failedOpens += c.result == -1;
        break;
      case kCamSimCallReset:
        ++camera_.resets;
        camera_.failedResets += c.result == 0;
        break;
      case kCamSimCallClose:
        ++camera_.closes;
        camera_.closesOfUnknown += c.result == 0;
        break;
      case kCamSimCallIoctl:
        ++camera_.requests;
        if (c.result) break;
        ++camera_.refused;
        // The serial readout asks with whatever handle the state holds, -1
        // included; anything else should reach an open camera.
        if (c.lastError == ERROR_INVALID_HANDLE && c.handle != -1) ++camera_.staleHandle;
        // Every other request is made only after a device check passed.
        if (c.handle == -1 && c.code != 0x1002) ++camera_.noCamera;
        if (c.lastError == ERROR_INVALID_PARAMETER || c.lastError == ERROR_NOT_SUPPORTED)
          ++camera_.malformed;
        break;
    }
  }
}

void Soak::takeBoxes() {
  for (const uvclq73::test::Box &b : boxes_->takeBoxes()) {
    std::string why;
    BoxKind kind = classifyBox(b, why);
    {
      ExclusiveGuard lock(reportLock_);
      ++boxesSeen_;
      ++boxTexts_[b.text];
      openRaceBoxes_ += kind == BoxKind::OpenRace;
    }
    if (kind == BoxKind::Fault) fail("box \"" + uvclq73::test::narrow(b.text) + "\": " + why);
  }
}

void Soak::runPhase(const char *name, double seconds, long ops, uint64_t phaseSeed) {
  const double until = uvclq73::bench::nowSeconds() + seconds;
  opsLeft_ = ops;
  std::vector<std::unique_ptr<WinThread>> threads;
  uint64_t x = phaseSeed;
  const size_t threadCount = static_cast<size_t>(options_.threads);
  threads.reserve(threadCount);
  for (size_t i = 0; i < threadCount; ++i) {
    busySince_[i] = 0;
    uint64_t s = splitmix(x);
    threads.push_back(
        std::make_unique<WinThread>([this, i, s, until, ops] { worker(i, s, until, ops); }));
  }
  bool stuck = false;
  while (!stuck) {
    Sleep(100);
    scanCameraCalls();
    takeBoxes();
    window_->clear();  // counted by the hook; the record would only grow
    // With ops the phase is over once they are all taken.
    bool running = uvclq73::bench::nowSeconds() < until && (ops == 0 || opsLeft_ > 0);
    const DWORD now = GetTickCount();
    for (size_t i = 0; i < threadCount; ++i) {
      DWORD since = busySince_[i];
      if (since && now - since > kStuckMs) {
        fprintf(stdout, "FAIL: %s: host thread %zu stuck for %lu s in %s\n", name, i,
                (now - since) / 1000, opName(currentOp_[i]));
        stuck = true;
      }
    }
    if (!running) {
      bool idle = true;
      for (size_t i = 0; i < threadCount; ++i) idle = idle && busySince_[i] == 0;
      if (idle) break;
    }
  }
  if (stuck) {
    fflush(stdout);
    // A hung library call cannot be taken back; the process ends here.
    TerminateProcess(GetCurrentProcess(), 3);
  }
  // Idle: each thread is past its last operation.
  for (const auto &t : threads)
    if (!t->finished(kStuckMs)) {
      fprintf(stdout, "FAIL: %s: a host thread did not end after its last operation\n", name);
      fflush(stdout);
      TerminateProcess(GetCurrentProcess(), 3);
    }
  threads.clear();
  if (ops > 0 && opsLeft_ > 0)
    printf("note: %s: the %.0f s cap ended it with %ld of %ld operations left\n", name, seconds,
           opsLeft_.load(), ops);
}

// Camera closed, cam_interface.dll released, no poller, UvcLq73.dll unloaded.
bool Soak::quiesce() {
  bool ok;
  {
    ExclusiveGuard host(hostLock_);
    ok = releaseCamera();
    if (uvclq73::sim::interfaceLoaded()) {
      fail("cam_interface.dll still loaded after the last close");
      ok = false;
    }
    if (!lib_->unload(kUnloadPatienceMs)) {
      fail("UvcLq73.dll still in the process 10 s after the last FreeLibrary");
      ok = false;
    }
  }
  scanCameraCalls();
  takeBoxes();
  return ok;
}

// Waits (bounded) until no thread and no handle is left over from the run;
// threads that Wine's own machinery ends late get the whole patience.
bool Soak::settled(const ProcessState &base, ProcessState &now) {
  const DWORD start = GetTickCount();
  for (;;) {
    now = measure();
    bool threadsBack = uvclq73::bench::added(base.threads, now.threads).empty();
    const bool handlesBack = now.handles <= base.handles &&
                             uvclq73::bench::newHandles(base.handleList, now.handleList).empty();
    if (threadsBack && handlesBack) return true;
    if (GetTickCount() - start > kSettlePatienceMs) return false;
    Sleep(100);
  }
}

void Soak::report(const ProcessState &base, const ProcessState &end, bool settledOk) {
  printf("\noperations (calls / succeeded):\n");
  long totalCalls = 0;
  for (int i = 0; i < kOpCount; ++i) {
    printf("  %-36s %7ld / %ld\n", opName(i), calls_[i].load(), succeeded_[i].load());
    totalCalls += calls_[i];
  }
  printf("  %-36s %7ld\n", "total", totalCalls);
  printf("library loads: %ld (%ld into a fresh process image, %ld quick reloads)\n", loads_.load(),
         freshLoads_.load(), quickReloads_.load());
  printf("camera calls: %" PRIu64 " opens (%" PRIu64 " failed), %" PRIu64 " resets (%" PRIu64
         " failed), %" PRIu64 " closes, %" PRIu64 " requests (%" PRIu64 " refused)\n",
         camera_.opens, camera_.failedOpens, camera_.resets, camera_.failedResets, camera_.closes,
         camera_.requests, camera_.refused);
  printf("faults injected by the camera: %lu\n",
         static_cast<unsigned long>(uvclq73::sim::state().faultsInjected));
  printf("poller messages: LED %ld, zoom %ld, focus %ld, focus event %ld, exposure event %ld\n",
         messages_[0].load(), messages_[1].load(), messages_[2].load(), messages_[3].load(),
         messages_[4].load());
  printf("boxes seen: %ld\n", boxesSeen_);
  for (const auto &[text, count] : boxTexts_)
    printf("  %6ld x %s\n", count, uvclq73::test::narrow(text).c_str());
  printf("threads: %zu after warm-up, %zu at the end%s\n", base.threads.size(), end.threads.size(),
         settledOk ? "" : " (did not settle)");
  printf("handles: %lu after warm-up, %lu at the end\n", static_cast<unsigned long>(base.handles),
         static_cast<unsigned long>(end.handles));
  for (const uvclq73::bench::OpenHandle &h :
       uvclq73::bench::newHandles(base.handleList, end.handleList))
    printf("  new handle %s\n", uvclq73::bench::describe(h).c_str());
}

void Soak::makeObservers() {
  boxes_ = std::make_unique<uvclq73::test::BoxObserver>();
  window_ = std::make_unique<uvclq73::test::MessageWindow>();
  const DWORD windowThread = window_->threadId();
  window_->onMessage([this, windowThread](const uvclq73::test::Msg &m) {
    ++messages_[m.message - WM_CAM_LED_CHANGED];
    if (!m.sent || m.threadId != windowThread) ++badMessages_;
  });
}

int Soak::run() {
  printf("lq73_soak: seed %" PRIu64 " (rerun with --seed %" PRIu64
         "), %.0f s, %d host threads, "
         "%.0f s warm-up\n",
         options_.seed, options_.seed, options_.seconds, options_.threads, options_.warmup);
  printf("camera faults: refuse %u, open fail %u, reset fail %u (per mille), delay up to %u ms\n",
         kRefusePermille, kOpenFailPermille, kResetFailPermille, kMaxDelayMs);
  fflush(stdout);

  workDir_ = uvclq73::test::makeTempDir(L"lq73soak");
  if (workDir_.empty() || !SetCurrentDirectoryW(workDir_.c_str())) {
    printf("FAIL: no working folder\n");
    return 1;
  }
  makeObservers();
  uvclq73::sim::reset();
  uint64_t x = options_.seed;
  uvclq73::sim::setFaults(static_cast<uint32_t>(splitmix(x)) | 1u, kRefusePermille,
                          kOpenFailPermille, kResetFailPermille, kMaxDelayMs);
  const uint32_t detachesInside = uvclq73::sim::state().detachWhileInside;

  // Warm-up: every path once, so that what Wine starts for boxes, windows and
  // loads is there before the baseline is taken.
  if (!loadLibrary()) return 1;
  runPhase("warm-up", options_.warmup, options_.ops / 10, splitmix(x));
  quiesce();
  // This thread's message queue (a handle Wine keeps until the thread ends)
  // made now, not at its first box of the run.
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(window_->hwnd(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
  window_.reset();
  boxes_.reset();
  if (!loadLibrary()) return 1;
  ProcessState base = measure();
  makeObservers();

  printf("running...\n");
  fflush(stdout);
  runPhase("soak", options_.seconds, options_.ops, splitmix(x));

  const bool quiet = quiesce();
  const bool dllGone = !uvclq73::test::Lq73Library::inProcess();
  const bool interfaceGone = !uvclq73::sim::interfaceLoaded();
  // Measured in the state of the baseline: library loaded, nothing open, no
  // observers.
  window_.reset();
  boxes_.reset();
  loadLibrary();
  ProcessState end;
  const bool settledOk = settled(base, end);
  makeObservers();
  lib_->unload(kUnloadPatienceMs);
  uvclq73::sim::setFaults(0, 0, 0, 0, 0);
  takeBoxes();

  report(base, end, settledOk);
  LogCheck logCheck = checkRunLog(workDir_);
  printf("run log: %zu records (%zu platform reports, %zu retry notes)%s%s\n", logCheck.records,
         logCheck.platformReports, logCheck.retryNotes, logCheck.ok ? "" : ": ",
         logCheck.error.c_str());

  if (!quiet || !dllGone) fail("the library did not wind down after the last close");
  if (!interfaceGone) fail("cam_interface.dll loaded after the last close");
  if (uvclq73::sim::state().detachWhileInside != detachesInside)
    fail("cam_interface.dll was unloaded while a call was inside it");
  if (!settledOk) {
    std::vector<DWORD> extra = uvclq73::bench::added(base.threads, end.threads);
    if (!extra.empty()) fail(std::to_string(extra.size()) + " thread(s) more than after warm-up");
    if (end.handles > base.handles)
      fail(std::to_string(end.handles - base.handles) + " handle(s) more than after warm-up");
    for (const uvclq73::bench::OpenHandle &h :
         uvclq73::bench::newHandles(base.handleList, end.handleList))
      fail("new handle " + uvclq73::bench::describe(h));
  }
  if (!logCheck.ok) {
    fail("run log not well-formed: " + logCheck.error);
    for (const std::wstring &m : logCheck.unknown)
      fail("run log record \"" + uvclq73::test::narrow(m) + "\"");
  }
  // Each load into a fresh image writes exactly one platform report, and no
  // other writer is busy then; a quick reload may or may not be fresh.
  const size_t sureLoads = static_cast<size_t>(freshLoads_.load());
  const size_t allLoads = static_cast<size_t>(loads_.load());
  if (logCheck.ok && (logCheck.platformReports < sureLoads || logCheck.platformReports > allLoads))
    fail("run log has " + std::to_string(logCheck.platformReports) + " platform reports for " +
         std::to_string(sureLoads) + ".." + std::to_string(allLoads) + " loads");
  // Every attempt the camera failed writes one note, whatever the other host
  // thread writes at the same time.
  printf("retry notes: %zu written for %" PRIu64 " failed open attempts\n", logCheck.retryNotes,
         camera_.failedOpens);
  if (logCheck.ok && camera_.lost == 0) {
    const long long lost =
        static_cast<long long>(camera_.failedOpens) - static_cast<long long>(logCheck.retryNotes);
    printf("records lost under concurrent writers: %lld\n", lost);
    if (lost != 0) fail("run log notes and failed open attempts differ");
  }

  // Forced faults, without random ones.
  if (loadLibrary()) {
    const HungCloseFigure hung = probeHungClose(*lib_, 2);
    printf("longest close with a hung request: %llu ms (bound %lu ms, %d rounds)\n",
           static_cast<unsigned long long>(hung.longestMs), kCloseBoundMs, hung.rounds);
    if (hung.rounds != 2 || hung.released != hung.rounds)
      fail("a close with a hung request left cam_interface.dll loaded");
    // The figure is the bench's; here only a close that never came back fails.
    if (hung.longestMs > kCloseBoundMs + kCloseSlackMs)
      printf("note: a close with a hung request took longer than its bound on this machine\n");
    if (hung.longestMs > kCloseHungMs) fail("a close with a hung request did not return in 30 s");
    const SurvivalFigure survival = probePollerSurvival(*lib_, window_->hwnd(), 3);
    printf("poller survival across a failing re-open: %d of %d\n", survival.survived,
           survival.rounds);
    if (survival.rounds == 0 || survival.survived != survival.rounds)
      fail("the poller ended during a failing re-open");
    lib_->unload(kUnloadPatienceMs);
    takeBoxes();
  }
  if (camera_.staleHandle)
    fail(std::to_string(camera_.staleHandle) + " request(s) went to a closed camera handle");
  if (camera_.noCamera)
    fail(std::to_string(camera_.noCamera) +
         " request(s) passed the device check and went out "
         "with handle -1");
  if (camera_.malformed)
    fail(std::to_string(camera_.malformed) + " request(s) with wrong code or buffer sizes");
  if (badMessages_) fail("poller messages posted or handled off the window's thread");
  printf("reloads at fixed points: %ld\n", fixedReloads_.load());
  if (camera_.requests >= kRequestsForFaults && uvclq73::sim::state().faultsInjected == 0)
    fail("no fault was injected in " + std::to_string(camera_.requests) + " requests");

  printf("process alive: yes\n");
  for (const std::string &f : failures_)
    printf("FAILURE: %s (x%ld)\n", f.c_str(), repeatedFailures_[f]);
  const bool pass = failures_.empty();
  if (pass && !options_.keep) {
    SetCurrentDirectoryW(uvclq73::test::exeDir().c_str());
    uvclq73::test::removeTree(workDir_);
  } else {
    printf("working folder kept: %s\n", uvclq73::test::narrow(workDir_).c_str());
  }
  printf("%s: lq73_soak seed %" PRIu64 "\n", pass ? "PASS" : "FAIL", options_.seed);
  fflush(stdout);
  return pass ? 0 : 1;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS *info) {
  printf("FAIL: unhandled exception 0x%08lx at %p on thread %lu\n",
         info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress,
         GetCurrentThreadId());
  fflush(stdout);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace
}  // namespace uvclq73::bench::soak

int main(int argc, char **argv) {
  uvclq73::bench::soak::Options options;
  if (!uvclq73::bench::soak::parseOptions(argc, argv, options)) return 2;
  SetUnhandledExceptionFilter(uvclq73::bench::soak::onCrash);
  if (!uvclq73::bench::soak::watchOwnEvents())
    printf("note: the thread library's own events cannot be told apart here\n");
  setvbuf(stdout, nullptr, _IOLBF, 4096);
  uvclq73::bench::soak::Soak soak(options);
  return soak.run();
}
