// Asks the Windows API under Wine what the end-to-end tests need to know, one fact a line on
// standard output:
//
//   wine_probe metrics         the frame's offset of the client area, the icon sizes, the desktop
//                              colour
//   wine_probe box             waits for a message box and gives its title, text and buttons
//   wine_probe folders         the folders of Program Files and of the Start menu of all users
//   wine_probe shortcut PATH   where a shortcut (.lnk) leads: its target, arguments and icon
//   wine_probe key PATH        the values of a key of HKEY_LOCAL_MACHINE, or that there is none
//   wine_probe page TITLE NEXT waits for an installer's window of that title whose Next button
//                              reads NEXT, gives its title and branding line, and presses it
//   wine_probe accessible      what a screen reader is told of the window "Form1" and of each of
//                              its controls through AccessibleObjectFromWindow: role and name;
//                              and the role the system gives a push button of its own
//   wine_probe started TITLE   which program has the window of that title, and which program
//                              started it

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/backends/win32/Win32Api.h"
// After the Windows API, which they need.
#include <oleacc.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

namespace {

std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

// Without the mnemonic's marker, as the user reads it.
std::wstring LabelOf(HWND control) {
  std::wstring label = TextOf(control);
  std::erase(label, L'&');
  return label;
}

int Metrics() {
  // Where the client area of a window of the program's style lies inside its frame.
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  std::printf("frame %ld %ld\n", -frame.left, -frame.top);
  std::printf("icon %d %d\n", GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
  std::printf("smallicon %d %d\n", GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  const COLORREF desktop = GetSysColor(COLOR_BACKGROUND);
  std::printf("desktop %02X%02X%02X\n", GetRValue(desktop), GetGValue(desktop), GetBValue(desktop));
  return 0;
}

BOOL CALLBACK PrintButton(HWND child, LPARAM box) {
  wchar_t kind[16] = {};
  GetClassNameW(child, kind, 16);
  if (std::wstring(kind) != L"Button") return TRUE;
  const std::wstring label = LabelOf(child);
  RECT place;
  GetWindowRect(child, &place);
  MapWindowPoints(nullptr, reinterpret_cast<HWND>(box), reinterpret_cast<POINT*>(&place), 2);
  std::printf("button %ld %ld %ld %ld %s\n", place.left, place.top, place.right, place.bottom,
              win32::Narrow(label).c_str());
  return TRUE;
}

int Box() {
  for (int attempt = 0; attempt < 300; ++attempt) {
    HWND box = FindWindowW(L"#32770", nullptr);
    if (box != nullptr && IsWindowVisible(box)) {
      wchar_t text[512] = {};
      GetDlgItemTextW(box, 0xFFFF, text, 512);  // the message box's text
      std::printf("title %s\ntext %s\n", win32::Narrow(TextOf(box)).c_str(),
                  win32::Narrow(text).c_str());
      EnumChildWindows(box, PrintButton, reinterpret_cast<LPARAM>(box));
      return 0;
    }
    Sleep(100);
  }
  std::printf("no message box\n");
  return 1;
}

int Folders() {
  const auto print = [](const char* name, int folder) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path))) return false;
    std::printf("%s %s\n", name, win32::Narrow(path).c_str());
    return true;
  };
  return print("programfiles", CSIDL_PROGRAM_FILES) && print("startmenu", CSIDL_COMMON_PROGRAMS)
             ? 0
             : 1;
}

// Read through the shell's own link object, as Explorer reads the link it starts.
int Shortcut(const wchar_t* path) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  int result = 1;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(path, STGM_READ))) {
    wchar_t target[MAX_PATH] = {};
    wchar_t arguments[1024] = {};
    wchar_t icon[MAX_PATH] = {};
    int iconIndex = 0;
    link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetArguments(arguments, 1024);
    link->GetIconLocation(icon, MAX_PATH, &iconIndex);
    std::printf("target %s\narguments %s\nicon %s,%d\n", win32::Narrow(target).c_str(),
                win32::Narrow(arguments).c_str(), win32::Narrow(icon).c_str(), iconIndex);
    result = 0;
  } else {
    std::printf("no shortcut\n");
  }
  if (file != nullptr) file->Release();
  if (link != nullptr) link->Release();
  CoUninitialize();
  return result;
}

// One value a line: its name (@ for the default value), then its data, strings as they are and
// numbers in decimal.
int Key(const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    std::printf("no key\n");
    return 0;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[256] = {};
    DWORD nameLength = 256;
    DWORD type = 0;
    BYTE data[2048] = {};
    DWORD dataSize = sizeof data - sizeof(wchar_t);  // room for a terminating null
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &dataSize) !=
        ERROR_SUCCESS)
      break;
    const std::string shown = nameLength == 0 ? "@" : win32::Narrow(name);
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      std::printf("%s %s\n", shown.c_str(),
                  win32::Narrow(reinterpret_cast<wchar_t*>(data)).c_str());
    } else if (type == REG_DWORD) {
      DWORD number = 0;
      std::memcpy(&number, data, sizeof number);
      std::printf("%s %lu\n", shown.c_str(), number);
    } else {
      std::printf("%s (type %lu)\n", shown.c_str(), type);
    }
  }
  RegCloseKey(key);
  return 0;
}

// A visible top-level window of exactly this title, waited for up to 30 s.
HWND WaitForTopLevel(const wchar_t* title, bool (*ready)(HWND)) {
  for (int attempt = 0; attempt < 300; ++attempt) {
    HWND window = FindWindowW(nullptr, title);
    if (window != nullptr && IsWindowVisible(window) && ready(window)) return window;
    Sleep(100);
  }
  return nullptr;
}

// An NSIS installer's window: its buttons Next (IDOK), and the line at its foot (1028).
constexpr int kNsisBranding = 1028;

int Page(const wchar_t* title, const std::wstring& next) {
  static std::wstring wanted;
  wanted = next;
  HWND window = WaitForTopLevel(title, [](HWND candidate) {
    HWND button = GetDlgItem(candidate, IDOK);
    return button != nullptr && IsWindowEnabled(button) && LabelOf(button) == wanted;
  });
  if (window == nullptr) {
    std::printf("no page\n");
    return 1;
  }
  std::printf("title %s\nbranding %s\n", win32::Narrow(TextOf(window)).c_str(),
              win32::Narrow(TextOf(GetDlgItem(window, kNsisBranding))).c_str());
  std::fflush(stdout);
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
  return 0;
}

int Started(const wchar_t* title) {
  HWND window = WaitForTopLevel(title, [](HWND) { return true; });
  if (window == nullptr) {
    std::printf("no window\n");
    return 1;
  }
  DWORD program = 0;
  GetWindowThreadProcessId(window, &program);
  // Each process's parent and program file, from one snapshot of them all.
  std::map<DWORD, std::pair<DWORD, std::wstring>> processes;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W process{};
  process.dwSize = sizeof process;
  for (BOOL more = Process32FirstW(snapshot, &process); more;
       more = Process32NextW(snapshot, &process)) {
    processes[process.th32ProcessID] = {process.th32ParentProcessID, process.szExeFile};
  }
  CloseHandle(snapshot);
  const auto named = [&](DWORD id) {
    const auto found = processes.find(id);
    return found != processes.end() ? win32::Narrow(found->second.second) : std::string("(gone)");
  };
  const auto found = processes.find(program);
  if (found == processes.end()) {
    std::printf("no process\n");
    return 1;
  }
  std::printf("program %s\nparent %s\n", named(program).c_str(),
              named(found->second.first).c_str());
  return 0;
}

// The role and the name of the object `id` of a window, as "ROLE NAME", the role as its number
// (ROLE_SYSTEM_*); "none" where the object does not answer.
std::string RoleAndName(HWND window, LONG id) {
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(id), __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&object)))) {
    return "none";
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  VARIANT role;
  VariantInit(&role);
  BSTR name = nullptr;
  std::string answer = "none";
  if (object->get_accRole(self, &role) == S_OK && role.vt == VT_I4) {
    answer = std::to_string(role.lVal);
    if (object->get_accName(self, &name) == S_OK && name != nullptr) {
      answer += " " + win32::Narrow(name);
    }
  }
  SysFreeString(name);
  VariantClear(&role);
  object->Release();
  return answer;
}

BOOL CALLBACK PrintControl(HWND control, LPARAM) {
  wchar_t kind[64] = {};
  GetClassNameW(control, kind, 64);
  std::printf("control %s %s\n", win32::Narrow(kind).c_str(),
              RoleAndName(control, OBJID_CLIENT).c_str());
  return TRUE;
}

int Accessible() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  HWND window = WaitForTopLevel(L"Form1", [](HWND) { return true; });
  if (window == nullptr) {
    std::printf("no window\n");
    return 1;
  }
  std::printf("window %s\nclient %s\n", RoleAndName(window, OBJID_WINDOW).c_str(),
              RoleAndName(window, OBJID_CLIENT).c_str());
  EnumChildWindows(window, PrintControl, 0);
  // A push button of this process, which only the system's standard object describes.
  HWND button = CreateWindowExW(0, L"BUTTON", L"", WS_POPUP | BS_PUSHBUTTON, 0, 0, 10, 10, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  std::printf("pushbutton %s\n", RoleAndName(button, OBJID_CLIENT).c_str());
  DestroyWindow(button);
  CoUninitialize();
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "metrics") return Metrics();
  if (command == "box") return Box();
  if (command == "folders") return Folders();
  if (command == "accessible") return Accessible();
  // Paths as they were given, whatever the code page.
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments != nullptr && count == 3) {
    if (command == "shortcut") return Shortcut(arguments[2]);
    if (command == "key") return Key(arguments[2]);
    if (command == "started") return Started(arguments[2]);
  }
  if (arguments != nullptr && count == 4 && command == "page") {
    return Page(arguments[2], arguments[3]);
  }
  std::fprintf(stderr,
               "usage: wine_probe metrics|box|folders|accessible|shortcut PATH|key PATH|"
               "page TITLE NEXT|started TITLE\n");
  return 2;
}
