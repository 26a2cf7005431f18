#include "platform/backends/win32/Win32WidgetSet.h"

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/Errors.h"
#include "platform/Forms.h"
#include "platform/backends/win32/Win32Accessible.h"
#include "platform/backends/win32/Win32Api.h"

namespace widgetset {

namespace {

constexpr wchar_t kFormClass[] = L"FourbarsForm";
constexpr wchar_t kPaintBoxClass[] = L"FourbarsPaintBox";
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// Control ids start above the dialog manager's own (IDOK … IDCONTINUE).
constexpr int kFirstControlId = 100;

HINSTANCE Instance() {
  return GetModuleHandleW(nullptr);
}

// Raises the failure of `call`, which GetLastError gave as `error`, with the system's message for
// it: without the window or the pixels the program cannot go on, and a blank window would say
// nothing.
[[noreturn]] void Raise(const char* call, DWORD error) {
  wchar_t text[512] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, static_cast<DWORD>(std::size(text)), nullptr);
  while (length > 0 &&
         (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) {
    --length;
  }
  const std::string message = length > 0 ? win32::Narrow({text, length}) : "unknown error";
  throw EOSError(std::string(call) + " failed (error " + std::to_string(error) + "): " + message);
}

// Raises the failure of `call` unless `result` says it succeeded; GetLastError is read at once,
// before anything else can change it.
template <class Result>
Result Checked(Result result, const char* call) {
  if (!result) Raise(call, GetLastError());
  return result;
}

// Window-system objects freed with their holder.
struct DeleteGdiObject {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct DeleteDeviceContext {
  void operator()(HDC context) const { DeleteDC(context); }
};
struct DestroyWindowHandle {
  void operator()(HWND window) const { DestroyWindow(window); }
};
template <class Handle, class Free>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, Free>;
using OwnedWindow = Owned<HWND, DestroyWindowHandle>;

// The object behind a window of one of our classes, or behind a control, kept in its user data.
template <class Object>
Object* ObjectOf(HWND window) {
  return reinterpret_cast<Object*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The window procedure of a class whose windows are made with their object as creation
// parameter; messages that come before WM_NCCREATE go to the default procedure.
template <class Object>
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  Object* object = ObjectOf<Object>(window);
  return object != nullptr ? object->Handle(window, message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
}

// Loops that are not ours, the system's for moving or sizing a window and for menus and the
// message box's, wait for messages alone, not for the waitable timer. While one runs, a timer of
// the window it runs for looks at the waitable timer every USER_TIMER_MINIMUM (10 ms), so ticks
// go on, late by up to that much. The timer's id is the watch itself, which its callback is
// given: each watch, nested or not, has its own.
class ForeignLoopWatch {
 public:
  ForeignLoopWatch(HWND window, Win32TimerSource& timers) : window_(window), timers_(timers) {
    SetTimer(window_, Id(), USER_TIMER_MINIMUM, Look);
  }
  ~ForeignLoopWatch() { KillTimer(window_, Id()); }
  ForeignLoopWatch(const ForeignLoopWatch&) = delete;
  ForeignLoopWatch& operator=(const ForeignLoopWatch&) = delete;

 private:
  UINT_PTR Id() const { return reinterpret_cast<UINT_PTR>(this); }
  static void CALLBACK Look(HWND, UINT, UINT_PTR id, DWORD) {
    reinterpret_cast<ForeignLoopWatch*>(id)->timers_.DeliverIfExpired();
  }

  HWND window_;
  Win32TimerSource& timers_;
};

class Win32Window : public WindowHandle {
 public:
  Win32Window(TForm& form, TGraphicsColor background, Win32TimerSource& timers)
      : form_(form),
        timers_(timers),
        background_(
            Checked(CreateSolidBrush(static_cast<COLORREF>(background)), "CreateSolidBrush")) {
    // The layout gives the client area's size; the frame's corner goes where the layout says.
    RECT outer{0, 0, form.Width, form.Height};
    AdjustWindowRectEx(&outer, kFormStyle, FALSE, 0);
    window_.reset(
        Checked(CreateWindowExW(0, kFormClass, win32::Widen(form.Caption).c_str(), kFormStyle,
                                form.Left, form.Top, outer.right - outer.left,
                                outer.bottom - outer.top, nullptr, nullptr, Instance(), this),
                "CreateWindowExW"));
  }
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  void Show() override {
    ShowWindow(Window(), SW_SHOWNORMAL);
    SetForegroundWindow(Window());
    UpdateWindow(Window());
  }

  HWND Window() const { return window_.get(); }

  int NewControlId() { return nextControlId_++; }
  // The first control that takes the focus has it whenever the window gets it.
  void OfferFocus(HWND control) {
    if (focus_ == nullptr) focus_ = control;
  }

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, background_.get());
        return 1;
      }
      case WM_SETFOCUS:
        if (focus_ != nullptr) SetFocus(focus_);
        return 0;
      case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
          if (auto* button = ObjectOf<TButton>(reinterpret_cast<HWND>(lParam))) button->Click();
          return 0;
        }
        break;
      case DM_GETDEFID:
        // Asked by IsDialogMessageW on Enter: as in a dialog box, the push button that has the
        // focus is the default one.
        if (HWND focused = GetFocus(); focused != nullptr && IsChild(window, focused) &&
                                       (SendMessageW(focused, WM_GETDLGCODE, 0, 0) &
                                        (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
          return MAKELRESULT(GetDlgCtrlID(focused), DC_HASDEFID);
        }
        return 0;
      case WM_CLOSE:
        form_.UserClosed();
        return 0;
      case WM_ENTERSIZEMOVE:
      case WM_ENTERMENULOOP:
        foreignLoop_.emplace(window, timers_);
        return 0;
      case WM_EXITSIZEMOVE:
      case WM_EXITMENULOOP:
        foreignLoop_.reset();
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

 private:
  TForm& form_;
  Win32TimerSource& timers_;
  Owned<HBRUSH, DeleteGdiObject> background_;
  OwnedWindow window_;  // after the brush it paints with, so that it goes first
  HWND focus_ = nullptr;
  int nextControlId_ = kFirstControlId;
  std::optional<ForeignLoopWatch> foreignLoop_;
};

Win32Window& WindowOf(WindowHandle& window) {
  return static_cast<Win32Window&>(window);
}

class Win32Button : public ControlHandle {
 public:
  Win32Button(Win32Window& parent, TButton& button, HFONT font)
      : button_(Checked(
            CreateWindowExW(0, L"BUTTON", win32::Widen(button.Caption).c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, button.Left,
                            button.Top, button.Width, button.Height, parent.Window(),
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(parent.NewControlId())),
                            Instance(), nullptr),
            "CreateWindowExW")) {
    parent.OfferFocus(button_.get());
    SetWindowLongPtrW(button_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&button));
    SendMessageW(button_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }

 private:
  OwnedWindow button_;
};

// The paint area is a child window showing a DIB section, which is the canvas's image itself:
// top-down rows of 32-bit BI_RGB pixels, 0x00RRGGBB, which is the canvas's 0xFFRRGGBB with a
// byte the system ignores.
class Win32PaintBox : public PaintBoxHandle {
 public:
  Win32PaintBox(Win32Window& parent, TPaintBox& paintBox)
      : width_(paintBox.Width),
        height_(paintBox.Height),
        memory_(Checked(CreateCompatibleDC(nullptr), "CreateCompatibleDC")) {
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width_;
    format.bmiHeader.biHeight = -height_;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    image_.reset(
        Checked(CreateDIBSection(memory_.get(), &format, DIB_RGB_COLORS, &bits, nullptr, 0),
                "CreateDIBSection"));
    pixels_ = static_cast<Pixel*>(bits);
    window_.reset(Checked(
        // Its text is no caption, but the name the system's accessible object gives it.
        CreateWindowExW(0, kPaintBoxClass, win32::Widen(paintBox.AccessibleName).c_str(),
                        WS_CHILD | WS_VISIBLE, paintBox.Left, paintBox.Top, width_, height_,
                        parent.Window(), nullptr, Instance(), this),
        "CreateWindowExW"));
    // Selected last, so that a failure before leaves nothing selected to free.
    previous_ = SelectObject(memory_.get(), image_.get());
  }
  ~Win32PaintBox() override {
    window_.reset();
    // A bitmap still selected into a context cannot be deleted.
    SelectObject(memory_.get(), previous_);
  }
  Win32PaintBox(const Win32PaintBox&) = delete;
  Win32PaintBox& operator=(const Win32PaintBox&) = delete;

  std::span<Pixel> Storage() override {
    return {pixels_, static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)};
  }

  // Straight onto the window, outside any paint message. GDI never draws into the DIB section,
  // so there is no drawing of its own to flush before the blits read it; but it may batch the
  // blits, and once this returns the canvas draws the next frame into the same memory, so the
  // batch goes out now.
  void Present(std::span<const TRect> damage) override {
    HDC screen = GetDC(window_.get());
    for (const TRect& r : damage) {
      BitBlt(screen, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, memory_.get(), r.Left,
             r.Top, SRCCOPY);
    }
    GdiFlush();
    ReleaseDC(window_.get(), screen);
  }

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_ERASEBKGND:
        return 1;  // the retained image covers every pixel
      case WM_GETOBJECT:
        // To a screen reader an animation, not the plain client area of a window.
        if (const LRESULT object =
                AccessibleClientWithRole(window, wParam, lParam, ROLE_SYSTEM_ANIMATION)) {
          return object;
        }
        return DefWindowProcW(window, message, wParam, lParam);
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC screen = BeginPaint(window, &paint);
        const RECT& r = paint.rcPaint;
        BitBlt(screen, r.left, r.top, r.right - r.left, r.bottom - r.top, memory_.get(), r.left,
               r.top, SRCCOPY);
        EndPaint(window, &paint);
        return 0;
      }
      default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
  }

 private:
  std::int32_t width_;
  std::int32_t height_;
  Owned<HDC, DeleteDeviceContext> memory_;
  Owned<HBITMAP, DeleteGdiObject> image_;
  HGDIOBJ previous_ = nullptr;
  Pixel* pixels_ = nullptr;
  OwnedWindow window_;
};

// The error box's answers are the message box's Yes and No under names that say what they do.
LRESULT CALLBACK NameAnswers(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    const auto box = reinterpret_cast<HWND>(wParam);
    wchar_t name[8] = {};
    if (GetClassNameW(box, name, static_cast<int>(std::size(name))) > 0 &&
        std::wstring_view(name) == L"#32770") {
      SetDlgItemTextW(box, IDYES, L"&Continue");
      SetDlgItemTextW(box, IDNO, L"&End program");
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

struct Win32WidgetSet::Resources {
  HICON largeIcon = nullptr;
  HICON smallIcon = nullptr;
  HFONT messageFont = nullptr;
  ATOM formClass = 0;
  OwnedWindow messages;

  ~Resources() {
    if (messageFont != nullptr) DeleteObject(messageFont);
    if (largeIcon != nullptr) DestroyIcon(largeIcon);
    if (smallIcon != nullptr) DestroyIcon(smallIcon);
  }
};

Win32WidgetSet::Win32WidgetSet(Win32TimerSource& timers)
    : timers_(timers), resources_(std::make_unique<Resources>()) {}

Win32WidgetSet::~Win32WidgetSet() {
  UnregisterClassW(kFormClass, Instance());
  UnregisterClassW(kPaintBoxClass, Instance());
}

void Win32WidgetSet::Initialize() {
  // The icon's images closest to the sizes the system shows in title bars, task bar and
  // Alt+Tab.
  const auto icon = [](int width, int height) {
    return static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON,
                                         GetSystemMetrics(width), GetSystemMetrics(height),
                                         LR_DEFAULTCOLOR));
  };
  resources_->largeIcon = icon(SM_CXICON, SM_CYICON);
  resources_->smallIcon = icon(SM_CXSMICON, SM_CYSMICON);

  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    resources_->messageFont = CreateFontIndirectW(&metrics.lfMessageFont);
  }

  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.lpfnWndProc = WindowProcedure<Win32Window>;
  form.hInstance = Instance();
  form.hIcon = resources_->largeIcon;
  form.hIconSm = resources_->smallIcon;
  form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  form.lpszClassName = kFormClass;
  resources_->formClass = Checked(RegisterClassExW(&form), "RegisterClassExW");

  WNDCLASSEXW paintBox{};
  paintBox.cbSize = sizeof paintBox;
  paintBox.lpfnWndProc = WindowProcedure<Win32PaintBox>;
  paintBox.hInstance = Instance();
  paintBox.hCursor = form.hCursor;
  paintBox.lpszClassName = kPaintBoxClass;
  Checked(RegisterClassExW(&paintBox), "RegisterClassExW");

  // The window of the error box's watch on the timer source, which receives nothing else.
  resources_->messages.reset(Checked(
      CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Instance(), nullptr),
      "CreateWindowExW"));
}

std::unique_ptr<WindowHandle> Win32WidgetSet::CreateWindow(TForm& form, TGraphicsColor background) {
  return std::make_unique<Win32Window>(form, background, timers_);
}

std::unique_ptr<ControlHandle> Win32WidgetSet::CreateButton(WindowHandle& parent, TButton& button) {
  return std::make_unique<Win32Button>(WindowOf(parent), button, resources_->messageFont);
}

std::unique_ptr<PaintBoxHandle> Win32WidgetSet::CreatePaintBox(WindowHandle& parent,
                                                               TPaintBox& paintBox) {
  return std::make_unique<Win32PaintBox>(WindowOf(parent), paintBox);
}

std::optional<TGraphicsColor> Win32WidgetSet::DesktopColor() const {
  // A COLORREF is laid out as a colour value: red in the low byte.
  return static_cast<TGraphicsColor>(GetSysColor(COLOR_BACKGROUND));
}

void Win32WidgetSet::RunLoop() {
  HANDLE timer = timers_.WaitHandle();
  const DWORD handles = timer != nullptr ? 1 : 0;
  for (;;) {
    // MWMO_INPUTAVAILABLE: messages that came while the last ones were handled end the wait too.
    const DWORD woken =
        MsgWaitForMultipleObjectsEx(handles, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (handles == 1 && woken == WAIT_OBJECT_0) timers_.Expired();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return;
      // Holding Enter presses the button once, as holding Space does.
      const bool repeated = (message.lParam & (1 << 30)) != 0;
      if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && repeated) continue;
      // The dialog manager's keyboard interface: Enter presses the focused button, Tab moves on.
      HWND top = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
      if (top != nullptr && GetClassLongPtrW(top, GCW_ATOM) == resources_->formClass &&
          IsDialogMessageW(top, &message)) {
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

void Win32WidgetSet::QuitLoop() {
  // WM_QUIT comes once the messages already waiting have been handled.
  PostQuitMessage(0);
}

ErrorChoice Win32WidgetSet::ShowError(std::string_view message) {
  // Before the widget set has started it has no window to watch from; while the box is up the
  // queue is held, so no tick is missed meanwhile.
  std::optional<ForeignLoopWatch> watch;
  if (resources_->messages) watch.emplace(resources_->messages.get(), timers_);
  HHOOK hook = SetWindowsHookExW(WH_CBT, NameAnswers, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(nullptr, win32::Widen(message).c_str(), L"Error",
                                 MB_YESNO | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
  if (hook != nullptr) UnhookWindowsHookEx(hook);
  return answer == IDNO ? ErrorChoice::EndProgram : ErrorChoice::Continue;
}

}  // namespace widgetset
