// The class object COM asks for the stand-in: makes HwpObjects.
#pragma once

#include "standin_object.h"

namespace hwp_standin {

class ClassFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;
};

// The one class object of the process (static, never deleted).
ClassFactory& class_factory();

}  // namespace hwp_standin
