// Asks the Windows API under Wine what the end-to-end tests need to know, one fact a line on
// standard output:
//
//   wine_probe metrics   the frame's offset of the client area, the icon sizes, the desktop colour
//   wine_probe box       waits for a message box and gives its title, text and buttons

#include <cstdio>
#include <string>

#include "platform/backends/win32/Win32Api.h"

namespace {

std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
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
  // Without the mnemonic's marker, as the user reads it.
  std::wstring label = TextOf(child);
  std::erase(label, L'&');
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

}  // namespace

int main(int argc, char* argv[]) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "metrics") return Metrics();
  if (command == "box") return Box();
  std::fprintf(stderr, "usage: wine_probe metrics|box\n");
  return 2;
}
