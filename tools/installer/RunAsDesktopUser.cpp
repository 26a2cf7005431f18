// Starts a program as the user whose desktop this is, from an installer that runs elevated: the
// desktop's own shell (Explorer) is asked to open it, through the shell's IShellDispatch2 of the
// desktop's view, so that the program runs with the shell's token, not the installer's.
// The documented way for an elevated process to start one that is not; started straight from the
// installer, the program would run as administrator, or as another user whose credentials the
// elevation asked for.
//
//   run_as_desktop_user PROGRAM    exit code 0 once the shell has the program to start; 1, with a
//                                  line on standard error where there is one, when there is no
//                                  desktop shell to ask
//
// It never starts the program itself: without the shell it starts nothing.

#include <cstdio>
#include <string>

#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
// After windows.h, which they need.
#include <exdisp.h>
#include <oleauto.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace {

// A COM reference released with its holder.
template <class Interface>
class Ref {
 public:
  Ref() = default;
  ~Ref() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  Interface** put() { return &pointer_; }
  void** put_void() { return reinterpret_cast<void**>(&pointer_); }

 private:
  Interface* pointer_ = nullptr;
};

// What failed, as one line; the result of the call that failed.
HRESULT Failed(const char* step, HRESULT result) {
  std::fprintf(stderr, "run_as_desktop_user: %s failed (0x%08lX)\n", step,
               static_cast<unsigned long>(result));
  return FAILED(result) ? result : E_FAIL;
}

HRESULT OpenThroughDesktopShell(const wchar_t* program) {
  Ref<IShellWindows> windows;
  HRESULT result = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                    IID_IShellWindows, windows.put_void());
  if (FAILED(result)) return Failed("asking for the shell's windows", result);

  // The desktop's browser, which the desktop user's Explorer runs.
  VARIANT none;
  VariantInit(&none);
  long desktopWindow = 0;
  Ref<IDispatch> desktop;
  result = windows->FindWindowSW(&none, &none, SWC_DESKTOP, &desktopWindow, SWFO_NEEDDISPATCH,
                                 desktop.put());
  if (result != S_OK || desktop.get() == nullptr) return Failed("finding the desktop", result);
  Ref<IServiceProvider> services;
  result = desktop->QueryInterface(IID_IServiceProvider, services.put_void());
  if (FAILED(result)) return Failed("asking the desktop for its services", result);
  Ref<IShellBrowser> browser;
  result = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.put_void());
  if (FAILED(result)) return Failed("finding the desktop's browser", result);
  Ref<IShellView> view;
  result = browser->QueryActiveShellView(view.put());
  if (FAILED(result)) return Failed("finding the desktop's view", result);

  // The view's background, its automation object, and through it the shell's application.
  Ref<IDispatch> background;
  result = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.put_void());
  if (FAILED(result)) return Failed("asking the view for its background", result);
  Ref<IShellFolderViewDual> folderView;
  result = background->QueryInterface(IID_IShellFolderViewDual, folderView.put_void());
  if (FAILED(result)) return Failed("asking the background for its folder view", result);
  Ref<IDispatch> application;
  result = folderView->get_Application(application.put());
  if (FAILED(result)) return Failed("asking the view for the shell", result);
  Ref<IShellDispatch2> shell;
  result = application->QueryInterface(IID_IShellDispatch2, shell.put_void());
  if (FAILED(result)) return Failed("asking the shell for its ShellExecute", result);

  BSTR file = SysAllocString(program);
  if (file == nullptr) return Failed("copying the program's path", E_OUTOFMEMORY);
  VARIANT show;
  VariantInit(&show);
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  result = shell->ShellExecute(file, none, none, none, show);
  SysFreeString(file);
  if (FAILED(result)) return Failed("the shell's ShellExecute", result);
  return S_OK;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 2) {
    std::fprintf(stderr, "usage: run_as_desktop_user PROGRAM\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
    std::fprintf(stderr, "run_as_desktop_user: COM did not start\n");
    return 1;
  }
  const HRESULT result = OpenThroughDesktopShell(arguments[1]);
  CoUninitialize();
  LocalFree(arguments);
  return SUCCEEDED(result) ? 0 : 1;
}
