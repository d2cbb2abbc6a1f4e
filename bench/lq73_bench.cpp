// lq73_bench: speed and footprint of UvcLq73.dll against the simulated
// camera (no delay). Every ratio compares the library with the least the
// same work needs, both measured in this run, trial by trial in turn.
//
//   lq73_bench.exe [--quick] [--trials N] [--seed N] [--cpu-seconds S]
//                  [--latency-samples N] [--period-samples N]
//                  [--only poller,requests,open,runlog]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "UvcLq73.h"
#include "bench_report.h"
#include "caminterface/cam_interface.h"
#include "camsim_control.h"
#include "controls/control_request.h"
#include "core/device_state.h"
#include "core/diagnostics.h"
#include "core/load_setup.h"
#include "lq73_library.h"
#include "message_window.h"
#include "process_probe.h"
#include "run_log.h"
#include "stats.h"
#include "test_paths.h"

using namespace lq73bench;

namespace {

using IoctlFn = int32_t(__cdecl *)(int32_t, uint32_t, void *, uint32_t, void *, uint32_t,
                                   uint32_t *);
using OpenFn = int32_t(__cdecl *)(uint32_t, uint32_t, int32_t);
using CloseFn = int32_t(__cdecl *)(int32_t);

constexpr uint32_t kUsbId = 0x04F2A002;
constexpr double kRatioGoal = 1.10;
constexpr double kPollerCpuGoal = 0.05;  // percent of one core
constexpr double kPollPauseSeconds = 0.300;
constexpr const char *kCached = "bare, entry point kept";

struct Options {
  int trials = 15;
  unsigned seed = 7303;
  // GetThreadTimes counts 10 ms ticks under Wine: 30 s puts one tick
  // (0.033 %) below the goal.
  double cpuSeconds = 30;
  int latencySamples = 100;
  int periodSamples = 40;
  bool quick = false;
  std::string only;  // comma-separated sections; empty: all
  bool runs(const char *section) const {
    return only.empty() ||
           ("," + only + ",").find("," + std::string(section) + ",") != std::string::npos;
  }
};

Options parse(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : "0"; };
    if (a == "--quick") {
      o.quick = true;
      o.trials = 5;
      o.cpuSeconds = 10;
      o.latencySamples = 30;
      o.periodSamples = 10;
    } else if (a == "--trials") {
      o.trials = atoi(next());
    } else if (a == "--seed") {
      o.seed = static_cast<unsigned>(strtoul(next(), nullptr, 0));
    } else if (a == "--cpu-seconds") {
      o.cpuSeconds = atof(next());
    } else if (a == "--latency-samples") {
      o.latencySamples = atoi(next());
    } else if (a == "--period-samples") {
      o.periodSamples = atoi(next());
    } else if (a == "--only") {
      o.only = next();
    } else {
      fprintf(stderr, "unknown argument %s\n", a.c_str());
      exit(2);
    }
  }
  if (o.trials < 3) o.trials = 3;
  return o;
}

void progress(const char *what) {
  fprintf(stderr, "[bench] %s\n", what);
  fflush(stderr);
}

[[noreturn]] void fatal(const std::string &what) {
  fprintf(stderr, "lq73_bench: %s\n", what.c_str());
  fflush(stderr);
  exit(1);
}

template <class F>
double secondsPerCall(int iterations, F &&f) {
  int64_t start = qpcNow();
  for (int i = 0; i < iterations; ++i) f();
  return qpcSeconds(start, qpcNow()) / iterations;
}

// Per-trial seconds per call of each side; the sides take turns within every
// trial (A, B[, C], A, B[, C] ...), so drift of the machine hits all alike.
struct Sides {
  std::vector<double> a, b, c;
  double ratio() const { return median(a) / median(b); }
};

template <class FA, class FB, class FC, class Prep>
Sides alternate(int trials, int iterations, FA &&a, FB &&b, FC &&c, Prep &&prep) {
  Sides s;
  // One untimed round first: caches, lazy set-up, the sim's call log.
  prep();
  secondsPerCall(iterations, a);
  secondsPerCall(iterations, b);
  secondsPerCall(iterations, c);
  for (int t = 0; t < trials; ++t) {
    prep();
    s.a.push_back(secondsPerCall(iterations, a));
    s.b.push_back(secondsPerCall(iterations, b));
    s.c.push_back(secondsPerCall(iterations, c));
  }
  return s;
}

struct NoSide {
  void operator()() const {}
};
struct NoPrep {
  void operator()() const {}
};

struct Bench {
  Options opt;
  Report report;
  lq73test::Lq73Library lib;
  std::wstring workDir;
  double requestSeconds = 0;  // one GetLEDValue, for the latency bound
  int failures = 0;           // calls that did not do their work

  void check(bool good, const char *what) {
    if (good) return;
    if (failures++ < 10) fprintf(stderr, "[bench] unexpected failure: %s\n", what);
  }

  // Side C, when there is one, is reported beside the goal's ratio.
  void ratioFigure(const std::string &name, const Sides &s, int iterations, const char *unitNote,
                   const char *cLabel) {
    bool withCached = cLabel != nullptr;
    Figure f;
    f.name = name;
    double library = median(s.a), bare = median(s.b);
    f.measured =
        printf_("%s vs %s = %.3f", duration(library).c_str(), duration(bare).c_str(), s.ratio());
    if (withCached)
      f.measured +=
          printf_(" (%s %s, %.3f)", cLabel, duration(median(s.c)).c_str(), library / median(s.c));
    f.goal = printf_("ratio <= %.2f", kRatioGoal);
    f.hasGoal = true;
    f.met = s.ratio() <= kRatioGoal;
    f.json.num("library_us", library * 1e6, 4)
        .num("bare_us", bare * 1e6, 4)
        .num("ratio", s.ratio(), 4);
    if (withCached)
      f.json.num("side_c_us", median(s.c) * 1e6, 4)
          .num("ratio_vs_side_c", library / median(s.c), 4)
          .str("side_c", cLabel);
    f.json.integer("trials", static_cast<long long>(s.a.size()))
        .integer("iterations_per_trial", iterations)
        .str("per", unitNote);
    report.add(std::move(f));
  }

  // ---------------------------------------------------------------- footprint,
  // then the poller: CPU at rest, notification latency, event period.
  void footprintAndPoller() {
    progress("footprint and poller");
    lq73test::MessageWindow window;
    if (!window.hwnd()) fatal("no message window");

    std::wstring dllPath = lq73test::joinPath(lq73test::exeDir(), L"UvcLq73.dll");
    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    unsigned long long dllBytes = 0;
    if (GetFileAttributesExW(dllPath.c_str(), GetFileExInfoStandard, &attributes))
      dllBytes = attributes.nFileSizeLow;

    Sleep(100);  // let the window's thread settle before the baseline
    Memory m0 = memory();
    std::vector<DWORD> t0 = threadIds();
    if (!lib.load()) fatal("load: " + lib.error());
    Memory m1 = memory();
    std::vector<DWORD> t1 = threadIds();
    if (lib.OpenDevice(kUsbId) != 1) fatal("Lq73_OpenDevice failed");
    Memory m2 = memory();
    std::vector<DWORD> t2 = threadIds();
    std::vector<unsigned> tasksBefore = unixTasks();

    camsim::clearCalls();
    if (lib.StartThreadToDetectPropChange(window.hwnd()) != 1) fatal("poller did not start");
    // The first poll reports zoom and focus (the last values start at 0).
    if (!window.waitForCount(2, 3000)) fatal("no first messages from the poller");
    Sleep(50);
    Memory m3 = memory();
    std::vector<DWORD> t3 = threadIds();
    std::vector<DWORD> newThreads = added(t2, t3);
    std::vector<unsigned> newTasks = added(tasksBefore, unixTasks());

    DWORD pollerId = 0;
    for (const camsim::Call &c : camsim::ioctls(0x1005)) pollerId = c.threadId;
    if (newThreads.size() != 1 || newThreads[0] != pollerId)
      fprintf(stderr, "[bench] poller thread: %zu new threads, sim saw %lu\n", newThreads.size(),
              pollerId);
    HANDLE poller = OpenThread(THREAD_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pollerId);
    if (!poller) fatal("cannot open the poller thread");

    {
      Figure f;
      f.name = "footprint.dll_size";
      f.measured = printf_("%llu bytes", dllBytes);
      f.json.integer("bytes", static_cast<long long>(dllBytes));
      report.add(std::move(f));
    }
    {
      Figure f;
      f.name = "footprint.threads";
      long long atLoad = static_cast<long long>(t1.size()) - static_cast<long long>(t0.size());
      long long atOpen = static_cast<long long>(t2.size()) - static_cast<long long>(t1.size());
      long long atStart = static_cast<long long>(t3.size()) - static_cast<long long>(t2.size());
      f.measured = printf_("load +%lld, open +%lld, poller start +%lld", atLoad, atOpen, atStart);
      f.goal = "one thread (poller)";
      f.hasGoal = true;
      f.met = atLoad == 0 && atOpen == 0 && atStart == 1 && newThreads.size() == 1 &&
              newThreads[0] == pollerId;
      f.json.integer("added_at_load", atLoad)
          .integer("added_at_open", atOpen)
          .integer("added_at_poller_start", atStart)
          .integer("poller_thread_id", pollerId)
          .boolean("poller_is_the_thread_calling_the_camera",
                   newThreads.size() == 1 && newThreads[0] == pollerId);
      report.add(std::move(f));
    }
    {
      auto kib = [](uint64_t a, uint64_t b) {
        return (static_cast<double>(b) - static_cast<double>(a)) / 1024.0;
      };
      Figure f;
      f.name = "footprint.memory";
      f.measured = printf_(
          "working set: load %+.0f KiB, open %+.0f KiB, poller %+.0f KiB; commit: load %+.0f "
          "KiB, open %+.0f KiB, poller %+.0f KiB",
          kib(m0.workingSet, m1.workingSet), kib(m1.workingSet, m2.workingSet),
          kib(m2.workingSet, m3.workingSet), kib(m0.commit, m1.commit), kib(m1.commit, m2.commit),
          kib(m2.commit, m3.commit));
      f.json.num("working_set_load_kib", kib(m0.workingSet, m1.workingSet), 0)
          .num("working_set_open_kib", kib(m1.workingSet, m2.workingSet), 0)
          .num("working_set_poller_kib", kib(m2.workingSet, m3.workingSet), 0)
          .num("commit_load_kib", kib(m0.commit, m1.commit), 0)
          .num("commit_open_kib", kib(m1.commit, m2.commit), 0)
          .num("commit_poller_kib", kib(m2.commit, m3.commit), 0)
          .str("note", "open includes loading the simulated cam_interface.dll");
      report.add(std::move(f));
    }
    imports();

    pollerCpu(poller, newTasks.size() == 1 ? newTasks[0] : 0);
    latency(window);
    eventPeriod(window);

    // Close: the poller ends by itself at its next poll.
    if (lib.CloseDevice() != 1) fatal("Lq73_CloseDevice failed");
    if (WaitForSingleObject(poller, 3000) != WAIT_OBJECT_0) fatal("poller did not end");
    CloseHandle(poller);
  }

  // The DLL's import table, read from the loaded image.
  void imports() {
    const auto *base = reinterpret_cast<const BYTE *>(lib.module());
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::string table, json = "{";
    int functions = 0;
    if (dir.VirtualAddress) {
      for (const auto *d =
               reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
           d->Name; ++d) {
        std::string dll = reinterpret_cast<const char *>(base + d->Name);
        DWORD thunkRva = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
        std::string names;
        int count = 0;
        for (const auto *t = reinterpret_cast<const IMAGE_THUNK_DATA32 *>(base + thunkRva);
             t->u1.AddressOfData; ++t, ++count) {
          std::string name;
          if (t->u1.Ordinal & IMAGE_ORDINAL_FLAG32)
            name = printf_("#%lu", IMAGE_ORDINAL32(t->u1.Ordinal));
          else
            name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + t->u1.AddressOfData)->Name;
          names += (count ? "," : "") + quoted(name);
        }
        functions += count;
        table += printf_("%s%s %d", table.empty() ? "" : ", ", dll.c_str(), count);
        json += (json.size() > 1 ? "," : "") + quoted(dll) + ":[" + names + "]";
      }
    }
    json += "}";
    Figure f;
    f.name = "footprint.imports";
    f.measured = table + printf_(" (%d functions)", functions);
    f.json.integer("functions", functions).raw("imports", json);
    report.add(std::move(f));
  }

  void pollerCpu(HANDLE poller, unsigned task) {
    progress("poller CPU at rest");
    Sleep(400);  // past the poll that delivered the first messages
    uint64_t cpu0 = 0, cpu1 = 0, ns0 = 0, ns1 = 0;
    bool haveTask = task && unixTaskCpuNs(task, ns0);
    LONG calls0 = camsim::state().callCount;
    int64_t q0 = qpcNow();
    threadCpu100ns(poller, cpu0);
    Sleep(static_cast<DWORD>(opt.cpuSeconds * 1000));
    threadCpu100ns(poller, cpu1);
    if (haveTask) haveTask = unixTaskCpuNs(task, ns1);
    int64_t q1 = qpcNow();
    LONG polls = camsim::state().callCount - calls0;
    double wall = qpcSeconds(q0, q1);
    // Differences of a few seconds of CPU: exact in a double.
    const double cpu100ns = static_cast<double>(cpu1 - cpu0);
    const double taskNs = static_cast<double>(ns1 - ns0);
    double threadTimesShare = cpu100ns * 1e-7 / wall * 100;
    double schedShare = haveTask ? taskNs * 1e-9 / wall * 100 : -1;
    // GetThreadTimes counts in scheduler ticks under Wine (10 ms): its figure
    // is only good to one tick over the window.
    double tickShare = 0.010 / wall * 100;
    double share = haveTask ? schedShare : threadTimesShare;

    Figure f;
    f.name = "poller.cpu_at_rest";
    f.measured = printf_("GetThreadTimes %.4f %% (one tick %.3f %%)", threadTimesShare, tickShare);
    if (haveTask)
      f.measured += printf_(", schedstat %.4f %%, %s CPU per poll", schedShare,
                            duration(taskNs * 1e-9 / (polls ? polls : 1)).c_str());
    f.measured += printf_(" of one core over %.1f s, %ld polls", wall, polls);
    f.goal = printf_("< %.2f %%", kPollerCpuGoal);
    f.hasGoal = true;
    // Both clocks must agree: the tick-counting one alone cannot show a
    // share below one tick over the window.
    f.met = share < kPollerCpuGoal && threadTimesShare < kPollerCpuGoal;
    f.json.num("percent_of_one_core", share, 5)
        .num("window_s", wall, 2)
        .integer("polls", polls)
        .num("thread_times_percent", threadTimesShare, 5)
        .num("thread_times_resolution_percent", tickShare, 5)
        .str("source", haveTask ? "schedstat of the poller's task" : "GetThreadTimes");
    if (haveTask)
      f.json.num("schedstat_percent", schedShare, 5)
          .num("cpu_per_poll_us", taskNs * 1e-3 / (polls ? polls : 1), 2);
    report.add(std::move(f));
  }

  // Zoom changes at random moments; time from the change to 0x3002 at the
  // window (recorded by the window procedure on arrival).
  void latency(lq73test::MessageWindow &window) {
    progress("notification latency");
    std::mt19937 rng(opt.seed);
    // Spread over a whole poll period so the change lands at any phase.
    std::uniform_int_distribution<DWORD> pause(0, 309);
    camsim::Page page = camsim::page();
    std::vector<double> samples;
    int missing = 0;
    for (int i = 0; i < opt.latencySamples; ++i) {
      Sleep(pause(rng));
      window.clear();
      page.zoom = static_cast<uint16_t>(1000 + i);
      int64_t changed = qpcNow();
      camsim::setPage(page);
      bool got = false;
      for (size_t seen = 0; !got && window.waitForCount(seen + 1, 2000);) {
        std::vector<lq73test::Msg> msgs = window.messages();
        for (; seen < msgs.size(); ++seen) {
          const lq73test::Msg &m = msgs[seen];
          if (m.message == WM_CAM_ZOOM_CHANGED && m.wParam == page.zoom) {
            samples.push_back(qpcSeconds(changed, m.qpc));
            got = true;
          }
        }
      }
      if (!got) ++missing;
    }
    double med = median(samples), p99 = percentile(samples, 99), max = maximum(samples);
    pendingLatency = {med,
                      p99,
                      max,
                      static_cast<double>(samples.size()),
                      static_cast<double>(missing),
                      minimum(samples)};
  }
  std::vector<double> pendingLatency;
  double maxPollPeriod = 0;

  void latencyFigure() {
    if (pendingLatency.empty()) return;
    double med = pendingLatency[0], p99 = pendingLatency[1], max = pendingLatency[2];
    double bound = kPollPauseSeconds + requestSeconds;
    Figure f;
    f.name = "poller.zoom_latency";
    f.measured =
        printf_("median %s, p99 %s, max %s (%d samples)", duration(med).c_str(),
                duration(p99).c_str(), duration(max).c_str(), static_cast<int>(pendingLatency[3]));
    f.goal = printf_("max <= %s", duration(bound).c_str());
    f.hasGoal = true;
    f.met = max <= bound && pendingLatency[4] == 0;
    // Sleep(300) itself lasts a little longer under Wine: the bound that the
    // measured poll period gives, for comparison.
    double periodBound = maxPollPeriod + requestSeconds;
    f.measured += printf_("; measured poll period max %s", duration(maxPollPeriod).c_str());
    f.json.num("median_ms", med * 1e3)
        .num("p99_ms", p99 * 1e3)
        .num("max_ms", max * 1e3)
        .num("min_ms", pendingLatency[5] * 1e3)
        .integer("samples", static_cast<long long>(pendingLatency[3]))
        .integer("missing", static_cast<long long>(pendingLatency[4]))
        .num("bound_ms", bound * 1e3, 4)
        .num("measured_poll_period_max_ms", maxPollPeriod * 1e3, 3)
        .boolean("within_measured_poll_period_plus_request", max <= periodBound);
    report.add(std::move(f));
  }

  // Focus-event bit held set: 0x3004 at every poll.
  void eventPeriod(lq73test::MessageWindow &window) {
    progress("event period");
    camsim::Page page = camsim::page();
    window.clear();
    page.flags = LQ73_EVENT_AF;
    camsim::setPage(page);
    std::vector<int64_t> arrivals;
    size_t seen = 0;
    while (arrivals.size() < static_cast<size_t>(opt.periodSamples) + 2 &&
           window.waitForCount(seen + 1, 3000)) {
      std::vector<lq73test::Msg> msgs = window.messages();
      for (; seen < msgs.size(); ++seen)
        if (msgs[seen].message == WM_CAM_AF_FLAG) arrivals.push_back(msgs[seen].qpc);
    }
    page.flags = 0;
    camsim::setPage(page);
    std::vector<double> periods;
    // The first message follows the change at any phase: start at the second.
    for (size_t i = 2; i < arrivals.size(); ++i)
      periods.push_back(qpcSeconds(arrivals[i - 1], arrivals[i]));
    maxPollPeriod = maximum(periods);
    Figure f;
    f.name = "poller.af_event_period";
    f.measured =
        printf_("mean %s, sd %s, min %s, max %s (%zu periods)", duration(mean(periods)).c_str(),
                duration(stddev(periods)).c_str(), duration(minimum(periods)).c_str(),
                duration(maximum(periods)).c_str(), periods.size());
    f.json.num("mean_ms", mean(periods) * 1e3)
        .num("sd_ms", stddev(periods) * 1e3)
        .num("min_ms", minimum(periods) * 1e3)
        .num("max_ms", maximum(periods) * 1e3)
        .integer("periods", static_cast<long long>(periods.size()));
    report.add(std::move(f));
    Sleep(400);
  }

  // ---------------------------------------------------------------- requests
  void ensureLoaded() {
    if (!lib.loaded() && !lib.load()) fatal("load: " + lib.error());
  }

  void requests() {
    progress("request cost");
    ensureLoaded();
    if (lib.OpenDevice(kUsbId) != 1) fatal("Lq73_OpenDevice failed");
    HMODULE cam = GetModuleHandleW(L"cam_interface.dll");
    if (!cam) fatal("cam_interface.dll not loaded after open");
    auto proc = [&](const char *name) {
      return reinterpret_cast<void *>(GetProcAddress(cam, name));
    };
    auto cachedIoctl = reinterpret_cast<IoctlFn>(proc("Cam_DeviceIOCtrl"));
    auto open = reinterpret_cast<OpenFn>(proc("Cam_OpenDevice"));
    auto close = reinterpret_cast<CloseFn>(proc("Cam_CloseDevice"));
    if (!cachedIoctl || !open || !close) fatal("sim lacks an entry point");
    // The bare side's own handle, as a host without the library would have.
    int32_t h = open(0x04F2, 0xA002, 0);
    if (h == -1) fatal("bare Cam_OpenDevice failed");

    const int n = opt.quick ? 5000 : 20000;
    uint32_t got = 0;
    // The least the work needs: the entry point looked up by name (the
    // library must not keep it) and one request with the same buffers.
    auto bare = [&](uint32_t code, void *in, uint32_t inSize, void *out, uint32_t outSize) {
      auto fn = reinterpret_cast<IoctlFn>(
          reinterpret_cast<void *>(GetProcAddress(cam, "Cam_DeviceIOCtrl")));
      return fn(h, code, in, inSize, out, outSize, &got);
    };

    {
      int32_t level = 0;
      uint8_t page[20];
      Sides s = alternate(
          opt.trials, n, [&] { check(lib.GetLEDValue(&level) == 1, "GetLEDValue"); },
          [&] { check(bare(0x1005, nullptr, 0, page, 20) == 1, "bare 0x1005"); },
          [&] { check(cachedIoctl(h, 0x1005, nullptr, 0, page, 20, &got) == 1, "0x1005"); },
          NoPrep{});
      requestSeconds = median(s.a);
      ratioFigure("request.Lq73_GetLEDValue", s, n, "call", kCached);
    }
    {
      int32_t level = 3;
      Sides s = alternate(
          opt.trials, n, [&] { check(lib.SetLEDValue(3) == 1, "SetLEDValue"); },
          [&] { check(bare(0xA002, &level, 4, nullptr, 0) == 1, "bare 0xA002"); },
          [&] { check(cachedIoctl(h, 0xA002, &level, 4, nullptr, 0, &got) == 1, "0xA002"); },
          NoPrep{});
      ratioFigure("request.Lq73_SetLEDValue", s, n, "call", kCached);
    }
    {
      int32_t value = 0, mode = 0;
      uint8_t record[8];
      Sides s = alternate(
          opt.trials, n, [&] { check(lib.GetExpValue(&value, &mode) == 1, "GetExpValue"); },
          [&] { check(bare(0xE027, nullptr, 0, record, 8) == 1, "bare 0xE027"); },
          [&] { check(cachedIoctl(h, 0xE027, nullptr, 0, record, 8, &got) == 1, "0xE027"); },
          NoPrep{});
      ratioFigure("request.Lq73_GetExpValue", s, n, "call", kCached);
    }
    {
      Sides s = alternate(
          opt.trials, n, [&] { check(lib.TrigSingleAF() == 1, "TrigSingleAF"); },
          [&] { check(bare(0xC006, nullptr, 0, nullptr, 0) == 1, "bare 0xC006"); },
          [&] { check(cachedIoctl(h, 0xC006, nullptr, 0, nullptr, 0, &got) == 1, "0xC006"); },
          NoPrep{});
      ratioFigure("request.Lq73_TrigSingleAF", s, n, "call", kCached);
    }
    {
      const char *serial = CAMSIM_DEFAULT_SERIAL;
      uint8_t record[32];
      const int readouts = n / 16;
      Sides s = alternate(
          opt.trials, readouts,
          [&] {
            for (int i = 0; i < 16; ++i)
              check(lib.ReadHardWareSN(i) == serial[i], "ReadHardWareSN");
          },
          [&] {
            for (int i = 0; i < 16; ++i)
              check(bare(0x1002, nullptr, 0, record, 32) == 1, "bare 0x1002");
          },
          [&] {
            for (int i = 0; i < 16; ++i)
              check(cachedIoctl(h, 0x1002, nullptr, 0, record, 32, &got) == 1, "0x1002");
          },
          NoPrep{});
      ratioFigure("serial.Lq73_ReadHardWareSN_0_15", s, readouts, "16-character readout", kCached);
    }

    attributeRequest(cam, h);
    close(h);
    if (lib.CloseDevice() != 1) fatal("Lq73_CloseDevice failed");
    if (camsim::interfaceLoaded()) fatal("cam_interface.dll still loaded after close");
  }

  void costFigure(const std::string &name, const std::vector<double> &perCall, const char *note) {
    Figure f;
    f.name = name;
    f.measured = duration(median(perCall));
    f.json.num("us", median(perCall) * 1e6, 4)
        .integer("trials", static_cast<long long>(perCall.size()))
        .str("what", note);
    report.add(std::move(f));
  }

  // What the pieces of the library's request road cost here, to tell where
  // the difference to the bare request goes.
  void attributeRequest(HMODULE cam, int32_t h) {
    roadRequest(cam, h);
    const int n = opt.quick ? 20000 : 100000;
    SRWLOCK lock = SRWLOCK_INIT;
    volatile LONG counter = 0;
    volatile uintptr_t sink = 0;
    Sides s = alternate(
        opt.trials, n,
        [&] {
          AcquireSRWLockShared(&lock);
          ReleaseSRWLockShared(&lock);
        },
        [&] {
          InterlockedIncrement(&counter);
          InterlockedDecrement(&counter);
        },
        [&] {
          sink = sink + reinterpret_cast<uintptr_t>(
                            reinterpret_cast<void *>(GetProcAddress(cam, "Cam_DeviceIOCtrl")));
        },
        NoPrep{});
    costFigure("attribution.srw_shared_acquire_release", s.a,
               "uncontended AcquireSRWLockShared + ReleaseSRWLockShared");
    costFigure("attribution.interlocked_inc_dec", s.b,
               "InterlockedIncrement + InterlockedDecrement");
    costFigure("attribution.GetProcAddress_Cam_DeviceIOCtrl", s.c,
               "GetProcAddress in the simulated cam_interface.dll");
  }

  // The library's request road as linked into this program (no DLL export
  // in between), against the bare request with and without the library's
  // fence around it: splits the request figures into export call, fence and
  // the rest of the road. The linked copy has its own device state, pointed
  // at the bare side's camera for the time of the measurement.
  void roadRequest(HMODULE cam, int32_t h) {
    const int n = opt.quick ? 5000 : 20000;
    const lq73::ControlRow row{
        0x1005, 0, 20, lq73::DeviceCheck::Silent, nullptr, nullptr, lq73::FailDetail::None};
    uint8_t page[20];
    uint32_t got = 0;
    auto bare = [&] {
      auto fn = reinterpret_cast<IoctlFn>(
          reinterpret_cast<void *>(GetProcAddress(cam, "Cam_DeviceIOCtrl")));
      return fn(h, 0x1005, nullptr, 0, page, 20, &got);
    };
    lq73::hDevice.store(h);
    {
      lq73::caminterface::ChangeLock change;
      if (lq73::caminterface::LoadInterface() != cam) fatal("linked binding loaded another module");
    }
    Sides s = alternate(
        opt.trials, n,
        [&] { check(lq73::RunControlRequest(row, nullptr, page), "linked request road"); },
        [&] { check(bare() == 1, "bare 0x1005"); },
        [&] {
          lq73::caminterface::SharedUse use;
          check(bare() == 1, "fenced bare 0x1005");
        },
        NoPrep{});
    lq73::hDevice.store(lq73::kNoDevice);
    lq73::caminterface::ReleaseAtUnload();
    Figure f;
    f.name = "attribution.request_road_0x1005";
    f.measured = printf_("road %s, bare %s, bare in the fence %s", duration(median(s.a)).c_str(),
                         duration(median(s.b)).c_str(), duration(median(s.c)).c_str());
    f.json.num("road_us", median(s.a) * 1e6, 4)
        .num("bare_us", median(s.b) * 1e6, 4)
        .num("fenced_bare_us", median(s.c) * 1e6, 4)
        .integer("trials", static_cast<long long>(s.a.size()))
        .str("what",
             "RunControlRequest linked in (no export call) vs GetProcAddress + "
             "Cam_DeviceIOCtrl, bare and inside SharedUse");
    report.add(std::move(f));
  }

  void openClose() {
    progress("open and close");
    ensureLoaded();
    std::wstring libraryCam;
    auto libSide = [&] {
      check(lib.OpenDevice(kUsbId) == 1, "OpenDevice");
      check(lib.CloseDevice() == 1, "CloseDevice");
    };
    auto bareSide = [&] {
      HMODULE m = LoadLibraryW(L"cam_interface.dll");
      auto open =
          reinterpret_cast<OpenFn>(reinterpret_cast<void *>(GetProcAddress(m, "Cam_OpenDevice")));
      int32_t h = open(0x04F2, 0xA002, 0);
      auto close =
          reinterpret_cast<CloseFn>(reinterpret_cast<void *>(GetProcAddress(m, "Cam_CloseDevice")));
      close(h);
      FreeLibrary(m);
      check(h != -1, "bare open");
    };
    // Both sides must load the same file.
    {
      lib.OpenDevice(kUsbId);
      wchar_t a[MAX_PATH] = {}, b[MAX_PATH] = {};
      GetModuleFileNameW(GetModuleHandleW(L"cam_interface.dll"), a, MAX_PATH);
      lib.CloseDevice();
      HMODULE m = LoadLibraryW(L"cam_interface.dll");
      GetModuleFileNameW(m, b, MAX_PATH);
      FreeLibrary(m);
      if (_wcsicmp(a, b) != 0) fatal("library and bare side load different cam_interface.dll");
    }
    const int n = opt.quick ? 100 : 300;
    Sides s = alternate(opt.trials, n, libSide, bareSide, NoSide{}, NoPrep{});
    ratioFigure("open_close.Lq73_OpenDevice+Lq73_CloseDevice", s, n, "open and close", nullptr);
    attributeLoad(n);
  }

  // The library loads cam_interface.dll by full path from its own folder
  // (after checking the file is there); the bare side by name.
  void attributeLoad(int n) {
    wchar_t path[MAX_PATH];
    HMODULE self = lib.module();
    if (!self) {
      if (!lib.load()) fatal("load: " + lib.error());
      self = lib.module();
    }
    GetModuleFileNameW(self, path, MAX_PATH);
    wcscpy(wcsrchr(path, L'\\') + 1, L"cam_interface.dll");
    volatile DWORD sink = 0;
    Sides s = alternate(
        opt.trials, n,
        [&] {
          HMODULE m = LoadLibraryExW(
              path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
          check(m != nullptr, "load by path");
          FreeLibrary(m);
        },
        [&] {
          HMODULE m = LoadLibraryW(L"cam_interface.dll");
          check(m != nullptr, "load by name");
          FreeLibrary(m);
        },
        [&] { sink = sink + GetFileAttributesW(path); }, NoPrep{});
    Figure f;
    f.name = "attribution.load_by_path_vs_by_name";
    f.measured = printf_("%s vs %s = %.3f; GetFileAttributesW %s", duration(median(s.a)).c_str(),
                         duration(median(s.b)).c_str(), s.ratio(), duration(median(s.c)).c_str());
    f.json.num("by_path_us", median(s.a) * 1e6, 2)
        .num("by_name_us", median(s.b) * 1e6, 2)
        .num("ratio", s.ratio(), 4)
        .num("GetFileAttributesW_us", median(s.c) * 1e6, 3)
        .str("what",
             "LoadLibraryExW(full path, DLL_LOAD_DIR|DEFAULT_DIRS) + FreeLibrary vs "
             "LoadLibraryW(name) + FreeLibrary");
    report.add(std::move(f));
  }

  // The retry note of a failed open, written by the library's own writer
  // (linked from its objects) against a bare open/append/close of the same
  // bytes in the same folder.
  void runLog() {
    progress("run-log record");
    const wchar_t *message = L"can't get device handle, now try to reset it";
    std::wstring libLog = lq73test::joinPath(workDir, L"UvcLq73Run.log");
    std::wstring bareLog = lq73test::joinPath(workDir, L"bare.log");
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t record[260];
    int units =
        _snwprintf(record, 260,
                   L"%2d\u5E74%02d\u6708%02d\u65E5 %02d:%02d:%02d\r\n"
                   L"\u3013\u3013\u3013\u3013%ls\r\n\r\n",
                   now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, message);
    const DWORD bytes = static_cast<DWORD>(units) * 2;
    auto prep = [&] {
      DeleteFileW(libLog.c_str());
      DeleteFileW(bareLog.c_str());
    };
    auto libSide = [&] { lq73::WriteRunLog(message); };
    auto bareSide = [&] {
      HANDLE f = CreateFileW(bareLog.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD written = 0;
      check(f != INVALID_HANDLE_VALUE && WriteFile(f, record, bytes, &written, nullptr) &&
                written == bytes,
            "bare log write");
      CloseHandle(f);
    };
    std::wstring sameLog = lq73test::joinPath(workDir, L"same-calls.log");
    // The calls the library's record format makes: size check, byte-order
    // mark rewritten in place, seek to the end, the record.
    auto sameCalls = [&] {
      HANDLE f = CreateFileW(sameLog.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD high = 0, written = 0;
      const WORD bom = 0xFEFF;
      check(f != INVALID_HANDLE_VALUE && GetFileSize(f, &high) != INVALID_FILE_SIZE &&
                WriteFile(f, &bom, 2, &written, nullptr) &&
                SetFilePointer(f, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
                WriteFile(f, record, bytes, &written, nullptr),
            "same-calls log write");
      CloseHandle(f);
    };
    auto prepAll = [&] {
      prep();
      DeleteFileW(sameLog.c_str());
    };
    const int n = opt.quick ? 300 : 1000;
    Sides s = alternate(opt.trials, n, libSide, bareSide, sameCalls, prepAll);
    // What the last library trial wrote must be whole records.
    lq73test::RunLog log(workDir);
    std::vector<lq73test::LogRecord> records;
    std::string error;
    check(log.parse(records, error) && records.size() == static_cast<size_t>(n),
          "run log malformed");
    ratioFigure("run_log.WriteRunLog_record", s, n, "record", "bare with the library's file calls");
    prepAll();

    // The rest of a record: its time stamp and formatting.
    SYSTEMTIME t;
    wchar_t text[260];
    volatile int sink = 0;
    Sides parts = alternate(
        opt.trials, n * 10, [&] { GetLocalTime(&t); },
        [&] {
          sink = sink + _snwprintf(text, 259,
                                   L"%2d\u5E74%02d\u6708%02d\u65E5 %02d:%02d:%02d\r\n"
                                   L"\u3013\u3013\u3013\u3013",
                                   now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                                   now.wSecond);
        },
        [&] { sink = sink + _snwprintf(text, 1023, L"%ls", message); }, NoPrep{});
    costFigure("attribution.GetLocalTime", parts.a, "the record's time stamp");
    costFigure("attribution.record_head_format", parts.b,
               "_snwprintf of the time stamp and the four marks");
    costFigure("attribution.message_format", parts.c, "_snwprintf of the 44-character message");
    attributeFileCalls(record, bytes, n);
  }

  // The file calls of a record one at a time: open and close, then each
  // call the library makes beyond the bare writer's, on a handle kept open.
  void attributeFileCalls(const wchar_t *record, DWORD bytes, int n) {
    std::wstring path = lq73test::joinPath(workDir, L"calls.log");
    auto openLog = [&] {
      return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    auto prep = [&] { DeleteFileW(path.c_str()); };
    Sides openClose = alternate(
        opt.trials, n,
        [&] {
          HANDLE f = openLog();
          check(f != INVALID_HANDLE_VALUE, "open log");
          CloseHandle(f);
        },
        NoSide{}, NoSide{}, prep);
    HANDLE f = openLog();
    if (f == INVALID_HANDLE_VALUE) fatal("cannot open calls.log");
    DWORD written = 0;
    const WORD bom = 0xFEFF;
    Sides calls = alternate(
        opt.trials, n * 10,
        [&] {
          DWORD high = 0;
          check(GetFileSize(f, &high) != INVALID_FILE_SIZE, "GetFileSize");
        },
        [&] {
          SetFilePointer(f, 0, nullptr, FILE_BEGIN);
          check(WriteFile(f, &bom, 2, &written, nullptr) != 0, "byte-order mark");
        },
        [&] { check(SetFilePointer(f, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER, "seek"); },
        NoPrep{});
    // The record through an appending handle of its own file, so that it
    // always lands at the end whatever the other side does with its pointer.
    std::wstring appendPath = lq73test::joinPath(workDir, L"append.log");
    HANDLE g = CreateFileW(appendPath.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (g == INVALID_HANDLE_VALUE) fatal("cannot open append.log");
    Sides append = alternate(
        opt.trials, n,
        [&] { check(WriteFile(g, record, bytes, &written, nullptr) != 0, "record"); },
        [&] { SetFilePointer(f, 0, nullptr, FILE_BEGIN); }, NoSide{}, NoPrep{});
    CloseHandle(g);
    CloseHandle(f);
    DeleteFileW(appendPath.c_str());
    DeleteFileW(path.c_str());
    costFigure("attribution.file_open_close", openClose.a,
               "CreateFileW(GENERIC_WRITE, OPEN_ALWAYS) + CloseHandle of the log");
    costFigure("attribution.file_GetFileSize", calls.a, "GetFileSize on the open log");
    std::vector<double> bomOnly;
    for (size_t i = 0; i < calls.b.size(); ++i) bomOnly.push_back(calls.b[i] - append.b[i]);
    costFigure("attribution.file_byte_order_mark", bomOnly,
               "WriteFile of 2 bytes at offset 0 (the seek there taken off)");
    costFigure("attribution.file_seek_end", calls.c, "SetFilePointer(FILE_END)");
    costFigure("attribution.file_write_record", append.a, "WriteFile of the record at the end");
  }
};

}  // namespace

int main(int argc, char **argv) {
  Bench b;
  b.opt = parse(argc, argv);
  setvbuf(stdout, nullptr, _IOLBF, 4096);

  // The DLL logs into the working directory it finds at load.
  b.workDir = lq73test::makeTempDir(L"lq73bench");
  if (!SetCurrentDirectoryW(b.workDir.c_str())) fatal("cannot enter the work folder");
  camsim::reset();             // maps the sim's state now, so loads of the sim are alike
  lq73::ProcessAttachSetup();  // the linked writer's log folder

  std::string wine = wineVersion();
  printf("lq73_bench: trials %d, seed %u, %s\n", b.opt.trials, b.opt.seed,
         wine.empty() ? "Windows" : ("Wine " + wine).c_str());

  if (b.opt.runs("poller")) b.footprintAndPoller();
  if (b.opt.runs("requests")) b.requests();
  b.latencyFigure();
  if (b.opt.runs("open")) b.openClose();
  if (b.opt.runs("runlog")) b.runLog();

  b.lib.unload();
  SetCurrentDirectoryW(lq73test::exeDir().c_str());
  lq73test::removeTree(b.workDir);

  b.report.print();
  if (b.failures) {
    printf("lq73_bench: %d calls failed to do their work; figures are not valid\n", b.failures);
    return 1;
  }
  printf("lq73_bench: %s\n", b.report.allGoalsMet() ? "all goals met" : "some goals missed");
  return 0;
}
