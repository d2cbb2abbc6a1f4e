// A stand-in for UvcLq73Host32.exe that misbehaves in one chosen way, for the
// bridge's tests of what the 64-bit library does with such a helper. A test
// copies it as x86\UvcLq73Host32.exe beside a copy of the library and names
// the behaviour in LQ73_STANDIN, which the stand-in inherits from its host:
//   silent        never sends its hello
//   dies          ends (exit code 5) before its hello
//   junk          sends 16 bytes that are not a hello
//   pieces        serves like the helper, every record cut into pieces of at
//                 most 3 bytes written with pauses; a call's reply is
//                 result op*100+arg[0], out {arg[0]+1, arg[1]+2}
//   box-length=N  serves, but answers every call with a box whose length
//                 field is N, followed by 1025 units of text
//   mute          sends its hello, then reads nothing
//   takes-no-calls  answers requests for channels, never reads a channel
//   stops-after-one serves one channel and one call as pieces does (whole
//                 records), then reads nothing more
//   refuses-channels answers every request for a channel with
//                 kChannelFailed, result 8 (ERROR_NOT_ENOUGH_MEMORY)
// Whatever it does, it ends by itself after two minutes.
#include <windows.h>

#include <cwchar>

#include "pipe_io.h"
#include "protocol.h"

namespace {

using namespace uvclq73::bridge;

enum class Mode {
  Silent,
  Dies,
  Junk,
  Pieces,
  BoxLength,
  Mute,
  TakesNoCalls,
  StopsAfterOne,
  RefusesChannels
};

Mode gMode = Mode::Silent;
int32_t gBoxLength = 0;

void readMode() {
  wchar_t text[64] = {};
  GetEnvironmentVariableW(L"LQ73_STANDIN", text, 64);
  if (wcscmp(text, L"dies") == 0) gMode = Mode::Dies;
  if (wcscmp(text, L"junk") == 0) gMode = Mode::Junk;
  if (wcscmp(text, L"pieces") == 0) gMode = Mode::Pieces;
  if (wcscmp(text, L"mute") == 0) gMode = Mode::Mute;
  if (wcscmp(text, L"takes-no-calls") == 0) gMode = Mode::TakesNoCalls;
  if (wcscmp(text, L"stops-after-one") == 0) gMode = Mode::StopsAfterOne;
  if (wcscmp(text, L"refuses-channels") == 0) gMode = Mode::RefusesChannels;
  if (wcsncmp(text, L"box-length=", 11) == 0) {
    gMode = Mode::BoxLength;
    gBoxLength = static_cast<int32_t>(wcstol(text + 11, nullptr, 10));
  }
}

// A record as the mode writes it: whole, or in pieces with pauses, so that
// the reader gets it in several reads.
bool send(HANDLE pipe, const void *data, DWORD size) {
  if (gMode != Mode::Pieces) return writeAll(pipe, data, size);
  const auto *p = static_cast<const char *>(data);
  for (DWORD at = 0; at < size; at += 3) {
    if (at > 0) Sleep(5);
    if (!writeAll(pipe, p + at, size - at < 3 ? size - at : 3)) return false;
  }
  return true;
}

struct Pipes {
  HANDLE requests;
  HANDLE replies;
};

DWORD WINAPI serve(void *param) {
  const Pipes pipes = *static_cast<Pipes *>(param);
  HeapFree(GetProcessHeap(), 0, param);
  if (gMode == Mode::TakesNoCalls) Sleep(INFINITE);
  Request request;
  while (readAll(pipes.requests, &request, sizeof request)) {
    if (gMode == Mode::BoxLength && request.op != kBoxAnswer) {
      const Reply box = {kBox, gBoxLength, {0, 0}};
      wchar_t text[kBoxTextUnits + 1];
      for (wchar_t &c : text) c = L'A';
      if (!send(pipes.replies, &box, sizeof box) || !send(pipes.replies, text, sizeof text)) break;
      continue;
    }
    const Reply reply = {kOk,
                         static_cast<int32_t>(request.op * 100) + request.arg[0],
                         {request.arg[0] + 1, request.arg[1] + 2}};
    if (!send(pipes.replies, &reply, sizeof reply)) break;
    if (gMode == Mode::StopsAfterOne) Sleep(INFINITE);
  }
  return 0;
}

DWORD WINAPI endLater(void *) {
  Sleep(120000);
  ExitProcess(9);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int) {
  CloseHandle(CreateThread(nullptr, 0, endLater, nullptr, 0, nullptr));
  readMode();
  HANDLE controlIn = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE controlOut = GetStdHandle(STD_OUTPUT_HANDLE);
  switch (gMode) {
    case Mode::Silent:
      Sleep(INFINITE);
      break;
    case Mode::Dies:
      return 5;
    case Mode::Junk: {
      char junk[sizeof(Hello)];
      for (char &c : junk) c = 'j';
      writeAll(controlOut, junk, sizeof junk);
      Sleep(INFINITE);
      break;
    }
    case Mode::Pieces:
    case Mode::BoxLength:
    case Mode::Mute:
    case Mode::TakesNoCalls:
    case Mode::StopsAfterOne:
    case Mode::RefusesChannels:
      break;
  }
  const Hello hello = {kHelloMagic, kOk, 0, GetCurrentProcessId()};
  if (!send(controlOut, &hello, sizeof hello)) return 1;
  if (gMode == Mode::Mute) Sleep(INFINITE);
  Request request;
  while (readAll(controlIn, &request, sizeof request)) {
    Reply reply = {kOk, 0, {0, 0}};
    Pipes *pipes = nullptr;
    if (request.op == kNewChannel && gMode != Mode::RefusesChannels)
      pipes = static_cast<Pipes *>(HeapAlloc(GetProcessHeap(), 0, sizeof(Pipes)));
    if (gMode == Mode::RefusesChannels) {
      reply.status = kChannelFailed;
      reply.result = ERROR_NOT_ENOUGH_MEMORY;
    } else if (pipes == nullptr) {
      reply.status = kBadRequest;
    } else {
      *pipes = Pipes{reinterpret_cast<HANDLE>(static_cast<uintptr_t>(request.arg[0])),
                     reinterpret_cast<HANDLE>(static_cast<uintptr_t>(request.arg[1]))};
      CloseHandle(CreateThread(nullptr, 0, serve, pipes, 0, nullptr));
    }
    if (!send(controlOut, &reply, sizeof reply)) break;
    if (gMode == Mode::StopsAfterOne) Sleep(INFINITE);
  }
  return 0;
}
