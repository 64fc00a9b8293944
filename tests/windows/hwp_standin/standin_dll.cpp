// The stand-in as an in-process server (InprocServer32).
#include "class_factory.h"

extern "C" {

HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, hwp_standin::kStandinClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return hwp_standin::class_factory().QueryInterface(riid, out);
}

HRESULT __stdcall DllCanUnloadNow() {
  return hwp_standin::g_live_objects == 0 && hwp_standin::g_server_locks == 0 ? S_OK : S_FALSE;
}

// Objects of the stand-in still alive in this process (tests check that all were released).
long __stdcall HwpStandinLiveObjects() { return hwp_standin::g_live_objects; }

}  // extern "C"
