#include "class_factory.h"

#include "hwp_objects.h"

namespace hwp_standin {

HRESULT ClassFactory::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  StandinObject* o = make_hwp_object();
  const HRESULT hr = o->QueryInterface(riid, out);
  o->Release();
  return hr;
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  if (lock) ++g_server_locks;
  else --g_server_locks;
  return S_OK;
}

ClassFactory& class_factory() {
  static ClassFactory factory;
  return factory;
}

}  // namespace hwp_standin
