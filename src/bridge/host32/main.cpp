// UvcLq73Host32.exe: serves the calls of a 64-bit host's UvcLq73.dll with the
// 32-bit UvcLq73.dll beside it. Started by that library only, as
//   "<folder>\UvcLq73Host32.exe" --host <host process id>
// with its standard input and output the control channel's pipes and no
// console. It ends when the host closes the control channel or the host
// process ends.
#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "host32/box_relay.h"
#include "host32/channel.h"
#include "host32/library.h"
#include "host32/poller_handover.h"
#include "pipe_io.h"
#include "protocol.h"

namespace {

using namespace uvclq73::bridge;

// Exit codes of a helper that never served (nobody reads them but a test).
constexpr UINT kExitNotStartedByHost = 2;
constexpr UINT kExitNoHostProcess = 3;

[[noreturn]] void endNow(UINT code) {
  // Ends every thread at once, a box or the poller included; the library
  // keeps nothing that needs an orderly end.
  TerminateProcess(GetCurrentProcess(), code);
  ExitProcess(code);
}

// The id after "--host", from the arguments as the runtime split them: the
// helper's own path, quoted, may hold any text. 0 unless the arguments are
// exactly "--host <decimal id>".
DWORD hostProcessId() {
  if (__argc != 3 || __wargv == nullptr || wcscmp(__wargv[1], L"--host") != 0) return 0;
  const wchar_t *digits = __wargv[2];
  if (*digits < L'0' || *digits > L'9') return 0;
  wchar_t *end = nullptr;
  const unsigned long id = wcstoul(digits, &end, 10);
  return *end == L'\0' ? id : 0;
}

// A helper started some other way than by the library may share a console;
// its control events are not the helper's to act on.
BOOL WINAPI ignoreControlEvent(DWORD) { return TRUE; }

DWORD WINAPI watchHost(void *host) {
  WaitForSingleObject(host, INFINITE);
  endNow(0);
}

bool isPipe(HANDLE h) { return h != nullptr && GetFileType(h) == FILE_TYPE_PIPE; }

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int) {
  HANDLE controlIn = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE controlOut = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD hostPid = hostProcessId();
  if (hostPid == 0 || !isPipe(controlIn) || !isPipe(controlOut)) endNow(kExitNotStartedByHost);
  SetConsoleCtrlHandler(ignoreControlEvent, TRUE);

  // The host's job object normally ends the helper with the host; watching
  // the host covers a host that could not put it in a job.
  HANDLE host = OpenProcess(SYNCHRONIZE, FALSE, hostPid);
  if (host == nullptr) endNow(kExitNoHostProcess);
  HANDLE watcher =
      CreateThread(nullptr, 64 * 1024, watchHost, host, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (watcher == nullptr) endNow(kExitNoHostProcess);
  CloseHandle(watcher);
  uvclq73::bridge::host32::noteHost(hostPid);

  static uvclq73::bridge::host32::Library lib;
  Hello hello = {kHelloMagic, kOk, 0, GetCurrentProcessId()};
  if (!uvclq73::bridge::host32::loadLibrary32(lib)) {
    hello.status = kNoLibrary;
    hello.lastError = GetLastError();
  } else {
    uvclq73::bridge::host32::relayBoxes(GetModuleHandleW(L"UvcLq73.dll"));
  }
  if (!uvclq73::bridge::writeAll(controlOut, &hello, sizeof hello) || hello.status != kOk)
    endNow(0);

  Request request;
  while (uvclq73::bridge::readAll(controlIn, &request, sizeof request)) {
    Reply reply = {kOk, 0, {0, 0}};
    if (request.op != kNewChannel && request.op != kBoxChannel) {
      reply.status = kBadRequest;
    } else {
      HANDLE requests = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(request.arg[0]));
      HANDLE replies = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(request.arg[1]));
      // The Windows error goes back as the result, for the host's box. A
      // channel is new pipes, never the control channel's own (only a host
      // crafting records would name them).
      const bool control = requests == controlIn || requests == controlOut ||
                           replies == controlIn || replies == controlOut;
      if (control || requests == replies || !isPipe(requests) || !isPipe(replies)) {
        reply.status = kChannelFailed;
        reply.result = ERROR_INVALID_HANDLE;
      } else if (request.op == kBoxChannel) {
        // Refused, the host shows no box of the poller's: this helper does.
        if (!uvclq73::bridge::host32::relayOtherBoxes({requests, replies})) {
          CloseHandle(requests);
          CloseHandle(replies);
          reply.status = kChannelFailed;
          reply.result = ERROR_ALREADY_ASSIGNED;
        }
      } else if (!uvclq73::bridge::host32::serveChannel(lib, requests, replies)) {
        const DWORD error = GetLastError();
        reply.status = kChannelFailed;
        reply.result = static_cast<int32_t>(error != 0 ? error : ERROR_NOT_ENOUGH_MEMORY);
      }
    }
    if (!uvclq73::bridge::writeAll(controlOut, &reply, sizeof reply)) break;
  }
  // The host closed the control channel: it unloaded the library. The end of
  // the process unloads the 32-bit library and cam_interface.dll in order.
  ExitProcess(0);
}
