/*
 * Answers an accessibility query by wrapping the standard object in a COM object that changes a
 * single reply, the role. The entry point first filters on the object id, then takes the library
 * calls, looked up once and kept, has the standard object made, wraps it and turns the wrapper
 * into a message result. The wrapper takes over the standard object's reference and itself lives
 * until its own last reference is released. A missing library call or a failed creation ends in 0.
 */
#include "platform/backends/win32/Win32Accessible.h"

#include <atomic>

namespace widgetset {

namespace {

// The calls of oleacc that answer WM_GETOBJECT, from the system's own folder only.
struct AccessibilityCalls {
  // Either stays null when its library or function is not found; the caller needs both, so it
  // tests both before using one.
  decltype(&CreateStdAccessibleObject) createStandard = nullptr;
  decltype(&LresultFromObject) resultFromObject = nullptr;
};

// Gives null for a library that did not load, so a failed LoadLibraryExW needs no check of its
// own. Nothing verifies Call against the export: it must match the function's real signature.
template <class Call>
Call Find(HMODULE library, const char* name) {
  return library != nullptr
             ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(library, name)))
             : nullptr;
}

// Loaded on the window's thread, the only one that is asked. The object is handed to the asking
// process through COM, whose calls then come to this thread's message loop: the thread is made a
// single-threaded apartment, for good; one that is in an apartment already stays in it.
const AccessibilityCalls& Calls() {
  // The initialiser runs once, and its outcome is kept even when it is a failure: later questions
  // do not try again. The libraries are not freed, since the stored pointers lead into oleacc.
  static const AccessibilityCalls calls = [] {
    HMODULE ole32 = LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const auto initializeCom = Find<decltype(&CoInitializeEx)>(ole32, "CoInitializeEx");
    if (initializeCom == nullptr) return AccessibilityCalls{};
    // The result is left unread: S_FALSE and RPC_E_CHANGED_MODE both mean that COM is already set
    // up on this thread.
    initializeCom(nullptr, COINIT_APARTMENTTHREADED);
    HMODULE oleacc = LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return AccessibilityCalls{
        Find<decltype(&CreateStdAccessibleObject)>(oleacc, "CreateStdAccessibleObject"),
        Find<decltype(&LresultFromObject)>(oleacc, "LresultFromObject")};
  }();
  return calls;
}

// The standard object with another role; everything else is the standard object's.
class AccessibleWithRole final : public IAccessible {
 public:
  // Takes over the caller's reference to the standard object without an AddRef, so the caller must
  // not release it afterwards.
  AccessibleWithRole(IAccessible* standard, long role) : standard_(standard), role_(role) {}
  AccessibleWithRole(const AccessibleWithRole&) = delete;
  AccessibleWithRole& operator=(const AccessibleWithRole&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // Other interfaces are refused rather than passed on: a pointer from the standard object would
    // lead the client back to that object, and past the changed role.
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // CHILDID_SELF is the client area as a whole, and only that gets role_; a question about a child
  // element keeps the standard answer.
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (child.vt != VT_I4 || child.lVal != CHILDID_SELF) return standard_->get_accRole(child, role);
    if (role == nullptr) return E_INVALIDARG;
    role->vt = VT_I4;
    role->lVal = role_;
    return S_OK;
  }

  // The rest as the standard object answers.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return standard_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* wrong) override {
    return standard_->Invoke(id, iid, locale, flags, parameters, result, exception, wrong);
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    return standard_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return standard_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    return standard_->get_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return standard_->get_accDescription(child, description);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    return standard_->get_accFocus(focus);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return standard_->get_accSelection(selection);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long how, VARIANT child) override {
    return standard_->accSelect(how, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    return standard_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  // Private, so that the object ends only through Release and cannot be put on the stack.
  ~AccessibleWithRole() { standard_->Release(); }

  IAccessible* standard_;
  long role_;
  // Starts at one, the creator's own reference, which the creator must release.
  std::atomic<ULONG> references_{1};
};

}  // namespace

// OBJID_CLIENT is -4. An lParam of 0x00000000FFFFFFFC is a large positive number in 64 bits; cut
// to a DWORD and read as a LONG it is -4 again and matches.
LRESULT AccessibleClientWithRole(HWND window, WPARAM wParam, LPARAM lParam, long role) {
  // The object's id is a DWORD in the low half of lParam; OBJID_CLIENT is negative.
  if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT) return 0;
  const AccessibilityCalls& calls = Calls();
  if (calls.createStandard == nullptr || calls.resultFromObject == nullptr) return 0;
  IAccessible* standard = nullptr;
  if (FAILED(calls.createStandard(window, OBJID_CLIENT, __uuidof(IAccessible),
                                  reinterpret_cast<void**>(&standard)))) {
    return 0;
  }
  auto* accessible = new AccessibleWithRole(standard, role);
  // On success LresultFromObject keeps the object alive for the client by itself, so our reference
  // is dropped either way. On failure that release is the last one and takes the standard object
  // along.
  const LRESULT result = calls.resultFromObject(__uuidof(IAccessible), wParam, accessible);
  accessible->Release();
  // LresultFromObject reports failure as a negative error code, which must not go out as an
  // answer.
  return result > 0 ? result : 0;
}

}  // namespace widgetset
