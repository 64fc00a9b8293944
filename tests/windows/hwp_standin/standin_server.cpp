// The stand-in as a separate server process (LocalServer32), started by COM with
// -Embedding. One object per process, as the word processor gives one per start; the
// process ends when that object and everything it handed out are released.
#include <cwchar>

#include "class_factory.h"

namespace {

DWORD g_main_thread = 0;
bool g_made = false;

void quit_loop() { PostThreadMessageW(g_main_thread, WM_QUIT, 0, 0); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  bool embedding = false;
  for (int i = 1; i < argc; ++i)
    if (_wcsicmp(argv[i], L"-Embedding") == 0 || _wcsicmp(argv[i], L"/Embedding") == 0) embedding = true;
  if (!embedding) {
    std::fwprintf(stderr, L"started by COM only (-Embedding)\n");
    return 2;
  }
  // The process must not hold its starter's output open (a test runner waits for it).
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE h = GetStdHandle(which);
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    SetStdHandle(which, nullptr);
  }
  g_main_thread = GetCurrentThreadId();
  hwp_standin::g_fill_in_before_return = true;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  hwp_standin::g_on_last_release = [] {
    g_made = true;
    quit_loop();
  };
  DWORD cookie = 0;
  HRESULT hr = CoRegisterClassObject(hwp_standin::kStandinClsid, &hwp_standin::class_factory(), CLSCTX_LOCAL_SERVER,
                                     REGCLS_SINGLEUSE, &cookie);
  if (FAILED(hr)) {
    CoUninitialize();
    return 1;
  }
  // A client that never connects must not keep the process: a minute without objects ends it.
  const UINT_PTR timer = SetTimer(nullptr, 0, 60000, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr && hwp_standin::g_live_objects == 0) break;
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, timer);
  CoRevokeClassObject(cookie);
  CoUninitialize();
  return g_made ? 0 : 3;
}
