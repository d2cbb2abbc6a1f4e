// poller: what the library adds to a process (size, threads, memory,
// imports) and what its poller costs and how fast it reports.
#include <cstdio>
#include <random>

#include "UvcLq73Import.hpp"
#include "camsim_control.h"
#include "harness.h"
#include "process_probe.h"
#include "test_paths.h"

namespace uvclq73::bench {

// ---------------------------------------------------------------- footprint,
// then the poller: CPU at rest, notification latency, event period.
void Bench::footprintAndPoller() {
  progress("footprint and poller");
  uvclq73::test::MessageWindow window;
  if (!window.hwnd()) fatal("no message window");

  std::wstring dllPath = uvclq73::test::joinPath(uvclq73::test::exeDir(), L"UvcLq73.dll");
  WIN32_FILE_ATTRIBUTE_DATA attributes = {};
  // Stays 0 when the file cannot be read. The low half of the size is enough for a file below 4
  // GiB.
  unsigned long long dllBytes = 0;
  if (GetFileAttributesExW(dllPath.c_str(), GetFileExInfoStandard, &attributes))
    dllBytes = attributes.nFileSizeLow;

  Sleep(100);  // let the window's thread settle before the baseline
  // Memory and threads are sampled four times: before the load, after it, after the open and with
  // the poller running. Each figure below is the difference of two neighbouring samples, so
  // anything moved across one of these lines is charged to another step. The message window exists
  // already, which keeps its own cost out of the load.
  Memory m0 = memory();
  std::vector<DWORD> t0 = threadIds();
  if (!lib.load()) fatal("load: " + lib.error());
  Memory m1 = memory();
  std::vector<DWORD> t1 = threadIds();
  if (lib.OpenDevice(kUsbId) != 1) fatal("Lq73_OpenDevice failed");
  Memory m2 = memory();
  std::vector<DWORD> t2 = threadIds();
  std::vector<unsigned> tasksBefore = unixTasks();

  // Emptied before the start, so that the 0x1005 calls looked up below were made after this point.
  uvclq73::sim::clearCalls();
  if (lib.StartThreadToDetectPropChange(window.hwnd()) != 1) fatal("poller did not start");
  // The first poll reports zoom and focus (the last values start at 0).
  if (!window.waitForCount(2, 3000)) fatal("no first messages from the poller");
  Sleep(50);
  Memory m3 = memory();
  std::vector<DWORD> t3 = threadIds();
  std::vector<DWORD> newThreads = added(t2, t3);
  std::vector<unsigned> newTasks = added(tasksBefore, unixTasks());

  // The poller is identified by what it does: it is the thread that made the last recorded 0x1005
  // call. With no such call the id stays 0 and opening the thread fails below.
  DWORD pollerId = 0;
  for (const uvclq73::sim::Call &c : uvclq73::sim::ioctls(0x1005)) pollerId = c.threadId;
  // A mismatch is only noted here; the same condition makes the threads figure miss its goal.
  if (newThreads.size() != 1 || newThreads[0] != pollerId)
    fprintf(stderr, "[bench] poller thread: %zu new threads, sim saw %lu\n", newThreads.size(),
            pollerId);
  // The query right serves the CPU times in pollerCpu, the synchronize right the wait for the
  // thread's end. The open handle stays valid after the thread has exited.
  HANDLE poller = OpenThread(THREAD_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pollerId);
  if (!poller) fatal("cannot open the poller thread");

  {
    Figure f;
    f.name = "footprint.dll_size";
    f.measured = formatted("%llu bytes", dllBytes);
    f.json.integer("bytes", static_cast<long long>(dllBytes));
    report.add(std::move(f));
  }
  {
    Figure f;
    f.name = "footprint.threads";
    // Signed before subtracting: 5 threads before and 4 after give -1, where size_t would wrap to
    // a huge number.
    long long atLoad = static_cast<long long>(t1.size()) - static_cast<long long>(t0.size());
    long long atOpen = static_cast<long long>(t2.size()) - static_cast<long long>(t1.size());
    long long atStart = static_cast<long long>(t3.size()) - static_cast<long long>(t2.size());
    f.measured = formatted("load +%lld, open +%lld, poller start +%lld", atLoad, atOpen, atStart);
    f.goal = "one thread (poller)";
    f.hasGoal = true;
    // Counts alone are not enough: two threads started and one ended would also give +1, so the
    // one new id must also be the thread that called the camera.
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
    // Converts before subtracting, because a working set can shrink: 8192 bytes down to 4096 gives
    // -4 KiB.
    auto kib = [](uint64_t a, uint64_t b) {
      return (static_cast<double>(b) - static_cast<double>(a)) / 1024.0;
    };
    Figure f;
    f.name = "footprint.memory";
    f.measured = formatted(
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

  // The Unix task can be matched to the poller only if exactly one appeared; otherwise 0 tells
  // pollerCpu to rely on GetThreadTimes.
  pollerCpu(poller, newTasks.size() == 1 ? newTasks[0] : 0);
  // These two only gather part of the latency figure: latency keeps its results in pendingLatency,
  // eventPeriod sets maxPollPeriod, and latencyFigure reports both once requests() has had its
  // turn to measure requestSeconds.
  latency(window);
  eventPeriod(window);

  // Close: the poller ends by itself at its next poll.
  if (lib.CloseDevice() != 1) fatal("Lq73_CloseDevice failed");
  // Going on before the thread has ended could mix its camera calls into the parts that run next.
  if (WaitForSingleObject(poller, 3000) != WAIT_OBJECT_0) fatal("poller did not end");
  CloseHandle(poller);
}

// The DLL's import table, read from the loaded image.
void Bench::imports() {
  std::string table, json = "{";
  int functions = 0;
  const char *dll = nullptr;  // the DLL whose entries `names` holds
  std::string names;
  int count = 0;
  // Closes the group of one DLL: three functions of A.dll add "A.dll 3" to the table and a list of
  // three names to the JSON. On the first entry no DLL is open yet and nothing is written.
  const auto endOfDll = [&] {
    if (dll == nullptr) return;
    functions += count;
    table += formatted("%s%s %d", table.empty() ? "" : ", ", dll, count);
    json += (json.size() > 1 ? "," : "") + quoted(dll) + ":[" + names + "]";
    names.clear();
    count = 0;
  };
  uvclq73::forEachImport(lib.module(), [&](const uvclq73::Import &entry) {
    // Pointers are compared, not text, so the entries of one DLL must come in a row and share one
    // name pointer; otherwise the DLL would be listed more than once.
    if (entry.dll != dll) {
      endOfDll();
      dll = entry.dll;
    }
    // An import by ordinal has no name and is shown by number, such as #17.
    const std::string name = entry.function != nullptr
                                 ? std::string(entry.function)
                                 : formatted("#%u", static_cast<unsigned>(entry.ordinal));
    names += (count ? "," : "") + quoted(name);
    ++count;
    return true;
  });
  // The last DLL has no successor to close its group, so it is closed here.
  endOfDll();
  json += "}";
  Figure f;
  f.name = "footprint.imports";
  f.measured = table + formatted(" (%d functions)", functions);
  f.json.integer("functions", functions).raw("imports", json);
  report.add(std::move(f));
}

// Reads the thread's CPU counters, sleeps for the window and reads them again; the share is the
// CPU time gained over the wall time. The poller must be running and the simulated page left alone
// meanwhile, or the figure is not one at rest.
void Bench::pollerCpu(HANDLE poller, unsigned task) {
  progress("poller CPU at rest");
  Sleep(400);  // past the poll that delivered the first messages
  uint64_t cpu0 = 0, cpu1 = 0, ns0 = 0, ns1 = 0;
  // Stays true only if this read and the one after the window both succeed; one failure drops the
  // schedstat figures altogether.
  bool haveTask = task && unixTaskCpuNs(task, ns0);
  LONG calls0 = uvclq73::sim::state().callCount;
  int64_t q0 = qpcNow();
  threadCpu100ns(poller, cpu0);
  Sleep(static_cast<DWORD>(opt.cpuSeconds * 1000));
  threadCpu100ns(poller, cpu1);
  if (haveTask) haveTask = unixTaskCpuNs(task, ns1);
  int64_t q1 = qpcNow();
  // Nothing else here calls the camera during the sleep, so the growth of the call count is taken
  // as the number of polls.
  LONG polls = uvclq73::sim::state().callCount - calls0;
  double wall = qpcSeconds(q0, q1);
  // Differences of a few seconds of CPU: exact in a double.
  const double cpu100ns = static_cast<double>(cpu1 - cpu0);
  const double taskNs = static_cast<double>(ns1 - ns0);
  // Units of 100 ns to percent: 20000 units are 2 ms, which over a 2 s window is 0.1 %.
  double threadTimesShare = cpu100ns * 1e-7 / wall * 100;
  // The -1 only marks a missing value; each use below is guarded by haveTask.
  double schedShare = haveTask ? taskNs * 1e-9 / wall * 100 : -1;
  // GetThreadTimes counts in scheduler ticks under Wine (10 ms): its figure
  // is only good to one tick over the window.
  double tickShare = 0.010 / wall * 100;
  // Schedstat gives nanoseconds and is preferred. Over 5 s a 10 ms tick is already 0.2 %, so the
  // tick-based share moves in steps of that size.
  double share = haveTask ? schedShare : threadTimesShare;

  Figure f;
  f.name = "poller.cpu_at_rest";
  f.measured = formatted("GetThreadTimes %.4f %% (one tick %.3f %%)", threadTimesShare, tickShare);
  if (haveTask)
    f.measured += formatted(", schedstat %.4f %%, %s CPU per poll", schedShare,
                            duration(taskNs * 1e-9 / (polls ? polls : 1)).c_str());
  f.measured += formatted(" of one core over %.1f s, %ld polls", wall, polls);
  f.goal = formatted("< %.2f %%", kPollerCpuGoal);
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
  // A window without a single poll divides by 1 instead of 0.
  if (haveTask)
    f.json.num("schedstat_percent", schedShare, 5)
        .num("cpu_per_poll_us", taskNs * 1e-3 / (polls ? polls : 1), 2);
  report.add(std::move(f));
}

// Zoom changes at random moments; time from the change to 0x3002 at the
// window (recorded by the window procedure on arrival).
void Bench::latency(uvclq73::test::MessageWindow &window) {
  progress("notification latency");
  // Seeded from the options, so the same seed repeats the same pauses.
  std::mt19937 rng(opt.seed);
  // Spread over a whole poll period so the change lands at any phase.
  std::uniform_int_distribution<DWORD> pause(0, 309);
  // A copy of the whole page, so that each setPage below changes the zoom and leaves the other
  // fields as they were.
  uvclq73::sim::Page page = uvclq73::sim::page();
  std::vector<double> samples;
  int missing = 0;
  for (int i = 0; i < opt.latencySamples; ++i) {
    Sleep(pause(rng));
    window.clear();
    // Each round has a value different from the last, 1000, then 1001 and so on, so the poller
    // sees a change and wParam tells this round's message from a late one.
    page.zoom = static_cast<uint16_t>(1000 + i);
    // Taken before the page is set, so a poll that comes at once cannot arrive ahead of its start
    // time.
    int64_t changed = qpcNow();
    uvclq73::sim::setPage(page);
    bool got = false;
    // Messages of other kinds only move `seen` forward and the wait goes on for the next one. The
    // round is given up when 2 s pass without a new message.
    for (size_t seen = 0; !got && window.waitForCount(seen + 1, 2000);) {
      std::vector<uvclq73::test::Msg> msgs = window.messages();
      for (; seen < msgs.size(); ++seen) {
        const uvclq73::test::Msg &m = msgs[seen];
        if (m.message == WM_CAM_ZOOM_CHANGED && m.wParam == page.zoom) {
          samples.push_back(qpcSeconds(changed, m.qpc));
          got = true;
        }
      }
    }
    if (!got) ++missing;
  }
  double med = median(samples), p99 = percentile(samples, 99), max = maximum(samples);
  // latencyFigure reads these by position: median, p99, maximum, samples, missing, minimum. Change
  // the order in both places.
  pendingLatency = {med,
                    p99,
                    max,
                    static_cast<double>(samples.size()),
                    static_cast<double>(missing),
                    minimum(samples)};
}

// Runs after requests() because the bound needs requestSeconds. If the poller part was not
// selected, there is nothing pending and no figure.
void Bench::latencyFigure() {
  if (pendingLatency.empty()) return;
  double med = pendingLatency[0], p99 = pendingLatency[1], max = pendingLatency[2];
  // Worst case: the change lands just after a poll has read the page, so it waits out the whole
  // pause and then one request.
  double bound = kPollPauseSeconds + requestSeconds;
  Figure f;
  f.name = "poller.zoom_latency";
  f.measured =
      formatted("median %s, p99 %s, max %s (%d samples)", duration(med).c_str(),
                duration(p99).c_str(), duration(max).c_str(), static_cast<int>(pendingLatency[3]));
  f.goal = formatted("max <= %s", duration(bound).c_str());
  f.hasGoal = true;
  // A lost notification leaves no sample and so cannot raise the maximum; it has to fail the goal
  // by its own count.
  f.met = max <= bound && pendingLatency[4] == 0;
  // Sleep(300) itself lasts a little longer under Wine: the bound that the
  // measured poll period gives, for comparison.
  double periodBound = maxPollPeriod + requestSeconds;
  f.measured += formatted("; measured poll period max %s", duration(maxPollPeriod).c_str());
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
void Bench::eventPeriod(uvclq73::test::MessageWindow &window) {
  progress("event period");
  uvclq73::sim::Page page = uvclq73::sim::page();
  window.clear();
  // With the bit held, each poll sends one message, so the gap between two arrivals is one poll
  // period.
  page.flags = LQ73_EVENT_AF;
  uvclq73::sim::setPage(page);
  std::vector<int64_t> arrivals;
  size_t seen = 0;
  // Two more arrivals than periods, since the first gap is skipped: 12 arrivals give the 10 gaps
  // from index 2 to 11. A silence of 3 s ends the loop with fewer.
  while (arrivals.size() < static_cast<size_t>(opt.periodSamples) + 2 &&
         window.waitForCount(seen + 1, 3000)) {
    std::vector<uvclq73::test::Msg> msgs = window.messages();
    for (; seen < msgs.size(); ++seen)
      if (msgs[seen].message == WM_CAM_AF_FLAG) arrivals.push_back(msgs[seen].qpc);
  }
  page.flags = 0;
  uvclq73::sim::setPage(page);
  std::vector<double> periods;
  // The first message follows the change at any phase: start at the second.
  for (size_t i = 2; i < arrivals.size(); ++i)
    periods.push_back(qpcSeconds(arrivals[i - 1], arrivals[i]));
  // Kept for latencyFigure, which compares the longest latency with this period as well.
  maxPollPeriod = maximum(periods);
  Figure f;
  f.name = "poller.af_event_period";
  f.measured =
      formatted("mean %s, sd %s, min %s, max %s (%zu periods)", duration(mean(periods)).c_str(),
                duration(stddev(periods)).c_str(), duration(minimum(periods)).c_str(),
                duration(maximum(periods)).c_str(), periods.size());
  f.json.num("mean_ms", mean(periods) * 1e3)
      .num("sd_ms", stddev(periods) * 1e3)
      .num("min_ms", minimum(periods) * 1e3)
      .num("max_ms", maximum(periods) * 1e3)
      .integer("periods", static_cast<long long>(periods.size()));
  report.add(std::move(f));
  // Longer than the 300 ms poll pause, so the poller can read the cleared bit before the caller
  // closes the device.
  Sleep(400);
}

}  // namespace uvclq73::bench
