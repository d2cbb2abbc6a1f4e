// The helper driven by hand, as only a host crafting its own records would:
// started with pipes for its standard input and output and arguments that are
// not quite the library's, or sent channel requests that name pipes it
// already uses. It refuses them and goes on serving.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "helper_processes.h"
#include "library_test.h"
#include "protocol.h"

using namespace uvclq73::test;
using namespace uvclq73::bridge;

namespace {

// UvcLq73Host32.exe started with `args`, its standard input and output the
// control pipes of this test, which it names as its host.
class HandStarted {
 public:
  HandStarted(const std::wstring &args, const std::wstring &dir) {
    HANDLE helperIn = nullptr, helperOut = nullptr;
    if (!CreatePipe(&helperIn, &toHelper_, nullptr, 4096) ||
        !CreatePipe(&fromHelper_, &helperOut, nullptr, 4096))
      return;
    SetHandleInformation(helperIn, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(helperOut, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    const std::wstring exe = exeDir() + L"x86\\UvcLq73Host32.exe";
    std::wstring cmdline = L"\"" + exe + L"\" " + args;
    std::string problem;
    started_ =
        createChild(exe, cmdline, dir, 0, nullptr, helperIn, helperOut, nullptr, pi_, problem);
    // Inherited handles keep their values in the helper.
    helperIn_ = helperIn;
    helperOut_ = helperOut;
    CloseHandle(helperIn);
    CloseHandle(helperOut);
    if (started_) CloseHandle(pi_.hThread);
  }
  ~HandStarted() {
    // Its control channel closed, it ends by itself; otherwise it is ended.
    if (toHelper_ != nullptr) CloseHandle(toHelper_);
    if (started_ && !endedWithin(10000)) endProcess(pi_.hProcess, 9, 10000);
    if (fromHelper_ != nullptr) CloseHandle(fromHelper_);
    if (started_) CloseHandle(pi_.hProcess);
  }
  HandStarted(const HandStarted &) = delete;
  HandStarted &operator=(const HandStarted &) = delete;

  bool started() const { return started_; }
  HANDLE process() const { return pi_.hProcess; }
  // The helper's own handles of its control pipes.
  HANDLE helperIn() const { return helperIn_; }
  HANDLE helperOut() const { return helperOut_; }
  bool endedWithin(DWORD ms) const {
    return WaitForSingleObject(pi_.hProcess, ms) == WAIT_OBJECT_0;
  }

  bool send(const Request &request) const {
    DWORD put = 0;
    return WriteFile(toHelper_, &request, sizeof request, &put, nullptr) && put == sizeof request;
  }
  // What the helper wrote on its standard output, exactly size bytes within
  // ms; false when it ended or the time ran out first.
  bool receive(void *data, DWORD size, DWORD ms) const {
    return readWithin(fromHelper_, data, size, ms);
  }
  // A channel request for the helper's handles requests and replies, and its
  // reply.
  bool askChannel(HANDLE requests, HANDLE replies, Reply &reply) const {
    const Request request = {kNewChannel,
                             0,
                             {static_cast<int32_t>(reinterpret_cast<uintptr_t>(requests)),
                              static_cast<int32_t>(reinterpret_cast<uintptr_t>(replies)), 0, 0, 0},
                             0};
    return send(request) && receive(&reply, sizeof reply, 10000);
  }

  static bool readWithin(HANDLE pipe, void *data, DWORD size, DWORD ms) {
    auto *into = static_cast<char *>(data);
    const ULONGLONG end = GetTickCount64() + ms;
    while (size > 0) {
      DWORD available = 0, got = 0;
      if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
      if (available == 0) {
        if (GetTickCount64() >= end) return false;
        Sleep(5);
        continue;
      }
      if (!ReadFile(pipe, into, available < size ? available : size, &got, nullptr)) return false;
      into += got;
      size -= got;
    }
    return true;
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION pi_ = {};
  HANDLE toHelper_ = nullptr, fromHelper_ = nullptr;
  HANDLE helperIn_ = nullptr, helperOut_ = nullptr;
};

// A data channel made by this test: the pipe ends the helper gets are
// copied into it, the host's stay here.
struct TestChannel {
  HANDLE requests = nullptr, replies = nullptr;            // this test's ends
  HANDLE theirRequests = nullptr, theirReplies = nullptr;  // the helper's
  bool make(HANDLE helper) {
    HANDLE requestRead = nullptr, replyWrite = nullptr;
    if (!CreatePipe(&requestRead, &requests, nullptr, 4096) ||
        !CreatePipe(&replies, &replyWrite, nullptr, 4096))
      return false;
    const DWORD move = DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE;
    return DuplicateHandle(GetCurrentProcess(), requestRead, helper, &theirRequests, 0, FALSE,
                           move) &&
           DuplicateHandle(GetCurrentProcess(), replyWrite, helper, &theirReplies, 0, FALSE, move);
  }
  // ReadHardWareSN(0) with no camera: 'F', no box.
  bool serves() const {
    const Request request = {kReadHardWareSN, 0, {0, 0, 0, 0, 0}, 0};
    Reply reply = {};
    DWORD put = 0;
    return WriteFile(requests, &request, sizeof request, &put, nullptr) &&
           HandStarted::readWithin(replies, &reply, sizeof reply, 10000) && reply.status == kOk &&
           reply.result == 'F';
  }
  ~TestChannel() {
    for (HANDLE h : {requests, replies})
      if (h != nullptr) CloseHandle(h);
  }
};

class HandStartedHelper : public BridgeTest {
 protected:
  std::wstring hostArgs(const wchar_t *format) const {
    wchar_t args[64];
    swprintf(args, 64, format, GetCurrentProcessId());
    return args;
  }
};

// ---- Arguments ----------------------------------------------------------------

struct Arguments {
  const wchar_t *format;  // %lu: this process's id
  bool serves;
  const char *name;
};

void PrintTo(const Arguments &a, std::ostream *os) { *os << a.name; }

class HelperArguments : public HandStartedHelper,
                        public ::testing::WithParamInterface<Arguments> {};

}  // namespace

TEST_P(HelperArguments, OnlyExactlyHostAndADecimalIdMakeItServe) {
  HandStarted helper(hostArgs(GetParam().format), workDir);
  ASSERT_TRUE(helper.started());
  Hello hello = {};
  const bool said = helper.receive(&hello, sizeof hello, GetParam().serves ? 30000 : 0);
  if (GetParam().serves) {
    EXPECT_TRUE(said && hello.magic == kHelloMagic && hello.status == kOk) << "its hello";
  } else {
    // Refused at once: it ends without a word, with the code of a helper
    // nobody started.
    ASSERT_TRUE(helper.endedWithin(10000)) << "it did not end";
    DWORD code = 0;
    GetExitCodeProcess(helper.process(), &code);
    EXPECT_EQ(code, 2u);
    EXPECT_FALSE(helper.receive(&hello, 1, 0)) << "it wrote something";
  }
}

INSTANTIATE_TEST_SUITE_P(Helper, HelperArguments,
                         ::testing::Values(Arguments{L"--host %lu", true, "TheLibrarys"},
                                           Arguments{L"--host %lux", false, "TrailingJunk"},
                                           Arguments{L"--host 0x%lx", false, "Hexadecimal"},
                                           Arguments{L"--host -%lu", false, "Negative"},
                                           Arguments{L"--host %lu 7", false, "OneArgumentMore"},
                                           Arguments{L"--host", false, "NoId"}),
                         [](const ::testing::TestParamInfo<Arguments> &p) {
                           return std::string(p.param.name);
                         });

// ---- Channel requests -----------------------------------------------------------

TEST_F(HandStartedHelper, ARequestNamingPipesItUsesIsRefusedAndItServesOn) {
  HandStarted helper(hostArgs(L"--host %lu"), workDir);
  ASSERT_TRUE(helper.started());
  Hello hello = {};
  ASSERT_TRUE(helper.receive(&hello, sizeof hello, 30000) && hello.magic == kHelloMagic);
  ASSERT_EQ(hello.status, static_cast<uint32_t>(kOk));
  TestChannel served;
  ASSERT_TRUE(served.make(helper.process()));
  Reply reply = {};
  ASSERT_TRUE(helper.askChannel(served.theirRequests, served.theirReplies, reply));
  ASSERT_EQ(reply.status, static_cast<uint32_t>(kOk));
  ASSERT_TRUE(served.serves());

  // Its control pipes, a served channel's pipes, one pipe as both.
  TestChannel fresh;
  ASSERT_TRUE(fresh.make(helper.process()));
  const HANDLE in = helper.helperIn(), out = helper.helperOut();
  const struct {
    HANDLE requests, replies;
    const char *what;
  } crafted[] = {
      {in, out, "the control pipes"},
      {in, fresh.theirReplies, "the control input as requests"},
      {fresh.theirRequests, out, "the control output as replies"},
      {served.theirRequests, served.theirReplies, "a served channel's pipes"},
      {fresh.theirRequests, served.theirReplies, "a served channel's replies"},
      {fresh.theirRequests, fresh.theirRequests, "one pipe as both"},
  };
  for (const auto &c : crafted) {
    ASSERT_TRUE(helper.askChannel(c.requests, c.replies, reply)) << c.what << ": no answer";
    EXPECT_EQ(reply.status, static_cast<uint32_t>(kChannelFailed)) << c.what;
    EXPECT_EQ(reply.result, ERROR_INVALID_HANDLE) << c.what;
  }
  // It stays whole: the served channel and five new ones answer.
  EXPECT_TRUE(served.serves()) << "the channel served before";
  int healthy = 0;
  for (int i = 0; i < 5; ++i) {
    TestChannel next;
    if (next.make(helper.process()) &&
        helper.askChannel(next.theirRequests, next.theirReplies, reply) && reply.status == kOk &&
        next.serves())
      ++healthy;
  }
  EXPECT_EQ(healthy, 5);
  EXPECT_FALSE(helper.endedWithin(0));
}
