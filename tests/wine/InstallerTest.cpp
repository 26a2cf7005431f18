// The Windows packages of the cross build under Wine, in a fresh prefix of their own: the
// installer run silently, as an administrator runs it, into the default folder and into one of
// the user's choice; what it puts on disk and in the registry; the installed program started from
// its Start-menu shortcut; the silent uninstall, after which the prefix holds nothing it did not
// hold before and still holds all it did; the installer and the uninstaller gone through page by
// page, as a user does, their titles, their branding line and the program that the finish page
// starts; and the portable program run where it is unpacked.
//
// Not to be seen under Wine: that the finish page's program runs without the installer's
// elevation. Wine runs every program of a prefix as one user with one token. What can be seen is
// how the program was started: by the desktop's shell, Explorer, not by the installer, which on
// Windows is what gives it the desktop user's token.
//
// Wine's exit status alone proves nothing: a 32-bit installer under a 64-bit-only Wine ends with 0
// and installs nothing. What counts is what is on disk and in the registry. What depends on the
// system (the folders of Program Files and the Start menu) is asked of the Windows API by
// wine_probe.exe, not assumed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/CaseName.h"
#include "tests/wine/WineSession.h"
#include "tools/xdriver/FourbarsWindow.h"
#include "tools/xdriver/XDriver.h"
// Last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using wine_session::Fact;
using xdriver::milliseconds;

const std::string kPrefix = INSTALLER_PREFIX;
const std::string kPackage = std::string(WINDOWS_PACKAGES) + "/fourbars-" FOURBARS_VERSION "-win64";
const std::string kInstaller = kPackage + ".exe";
const std::string kZip = kPackage + ".zip";
const std::string kProbe = FOURBARS_WIN32_BUILD "/tests/wine/programs/wine_probe.exe";
const std::string kBuiltProgram = FOURBARS_WIN32_BUILD "/fourbars.exe";
const std::string kLicence = FOURBARS_LICENCE;
const std::string kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Fourbars";
const std::set<std::string> kInstalledFiles{"LICENCE.txt", "Uninstall.exe", "fourbars.exe"};

// A whole run of an installer or an uninstaller, Wine's start in an idle prefix included.
constexpr milliseconds kRun{60000};
// From the start to the program's window.
constexpr milliseconds kWineStart{30000};

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The licence as the packages carry it, with Windows' line ends.
std::string WindowsLicence() {
  std::string licence;
  for (const char c : Contents(kLicence)) {
    if (c == '\n') licence += '\r';
    licence += c;
  }
  return licence;
}

// Where a path of a Windows drive lies on the host, through the prefix's drive links.
fs::path HostPath(const std::string& windowsPath) {
  if (windowsPath.size() < 3 || windowsPath[1] != ':' || windowsPath[2] != '\\') {
    throw std::invalid_argument("not a full Windows path: " + windowsPath);
  }
  std::string rest = windowsPath.substr(3);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  const std::string drive{static_cast<char>(std::tolower(windowsPath[0])), ':'};
  return fs::path(kPrefix) / "dosdevices" / drive / rest;
}

// What the prefix holds: every file and folder of drive C:, and every registry key and value
// name. Wine keeps the registry in text files of the prefix and writes them when its session
// ends: the session must have ended.
struct PrefixState {
  std::set<std::string> files;
  std::set<std::string> registry;
};

PrefixState StateOfPrefix() {
  PrefixState state;
  const fs::path drive = fs::path(kPrefix) / "drive_c";
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(drive)) {
    state.files.insert(fs::relative(entry.path(), drive).string());
  }
  for (const auto& [root, file] : {std::pair{"HKLM\\", "system.reg"}, {"HKCU\\", "user.reg"}}) {
    std::ifstream in(fs::path(kPrefix) / file);
    std::string line;
    std::string key;
    while (std::getline(in, line)) {
      if (line.starts_with("[")) {  // [Key\\Path] timestamp
        key = root + line.substr(1, line.rfind(']') - 1);
        state.registry.insert(key);
      } else if (line.starts_with("\"")) {  // "Name"=data
        state.registry.insert(key + " " + line.substr(0, line.find("\"=") + 1));
      } else if (line.starts_with("@=")) {  // the default value
        state.registry.insert(key + " @");
      }
    }
  }
  return state;
}

std::vector<std::string> Added(const std::set<std::string>& before,
                               const std::set<std::string>& after) {
  std::vector<std::string> added;
  std::ranges::set_difference(after, before, std::back_inserter(added));
  return added;
}

std::string Listed(const std::vector<std::string>& lines) {
  std::string listed;
  for (const std::string& line : lines) listed += "\n  " + line;
  return listed;
}

// The process of a window, as Wine names it to the host: the program's Windows path.
std::string ProgramOf(xdriver::XSession& x, xdriver::WindowId window) {
  Display* display = x.Connection();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                     XA_CARDINAL, &type, &format, &count, &left, &data);
  long pid = 0;
  if (data != nullptr && count == 1 && format == 32) pid = *reinterpret_cast<long*>(data);
  if (data != nullptr) XFree(data);
  if (pid == 0) return "(no _NET_WM_PID)";
  const std::string command = Contents("/proc/" + std::to_string(pid) + "/cmdline");
  return command.substr(0, command.find('\0'));
}

// A private X server for the programs of the prefix, whose every program ends with the test.
class WineTestBed : public testing::Test {
 protected:
  void TearDown() override { wine_session::EndAll(DisplayName(), kPrefix); }

  const std::string& DisplayName() const { return server_.DisplayName(); }
  std::vector<std::string> Environment() const {
    return wine_session::Environment(DisplayName(), kPrefix);
  }

  xdriver::PrivateXServer server_;
};

class Installer : public WineTestBed {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wine_session::WaitUntilEnded(DisplayName(), kPrefix, kRun));
    before_ = StateOfPrefix();
    const std::vector<std::string> folders = Probe({"folders"});
    programFiles_ = Fact(folders, "programfiles").value_or("(none)");
    shortcut_ = Fact(folders, "startmenu").value_or("(none)") + "\\Fourbars.lnk";
  }

  std::string DefaultFolder() const { return programFiles_ + "\\Fourbars"; }

  std::vector<std::string> Probe(const std::vector<std::string>& command) {
    std::vector<std::string> commandLine{kProbe};
    commandLine.insert(commandLine.end(), command.begin(), command.end());
    return wine_session::OutputOf(DisplayName(), kPrefix, commandLine);
  }

  // Runs a Windows program and waits until the prefix has no program left: an uninstaller hands
  // over to a copy of itself and returns at once.
  void Run(const std::vector<std::string>& commandLine) {
    xdriver::ChildProcess program(wine_session::kWine, commandLine, Environment(), true);
    ASSERT_EQ(program.WaitForExit(kRun), 0) << commandLine.front();
    ASSERT_TRUE(wine_session::WaitUntilEnded(DisplayName(), kPrefix, kRun))
        << "a program is still running after " << commandLine.front();
  }

  // Installs silently, into the default folder or into `folder`. /D= comes last and unquoted even
  // where the folder has spaces. Workaround(Wine): the wine loader quotes an argument with spaces
  // in the command line it makes, and NSIS would take the quote into the folder's name, so the
  // folder goes as its words, which it joins with spaces into the line an administrator types.
  void Install(const std::string& folder = "") {
    std::vector<std::string> commandLine{kInstaller, "/S"};
    if (!folder.empty()) {
      std::istringstream words("/D=" + folder);
      commandLine.insert(commandLine.end(), std::istream_iterator<std::string>(words),
                         std::istream_iterator<std::string>());
    }
    Run(commandLine);
  }

  // `made`: the outermost folder that the install made, which goes with the program.
  void ExpectInstalledIn(const std::string& folder, const std::string& made) {
    const fs::path installed = HostPath(folder);
    std::set<std::string> files;
    if (fs::is_directory(installed)) {
      for (const fs::directory_entry& entry : fs::directory_iterator(installed)) {
        files.insert(entry.path().filename().string());
      }
    }
    ASSERT_EQ(files, kInstalledFiles) << "in " << installed;
    const std::string program = Contents(installed / "fourbars.exe");
    EXPECT_EQ(program.find(".debug_info"), std::string::npos)
        << "the installed program carries debugging information";
    EXPECT_LT(program.size(), fs::file_size(kBuiltProgram));
    EXPECT_EQ(Contents(installed / "LICENCE.txt"), WindowsLicence());

    const std::vector<std::string> shortcut = Probe({"shortcut", shortcut_});
    EXPECT_EQ(Fact(shortcut, "target"), folder + "\\fourbars.exe") << Listed(shortcut);
    EXPECT_EQ(Fact(shortcut, "icon"), folder + "\\fourbars.exe,0");

    const std::vector<std::string> entry = Probe({"key", kUninstallKey});
    const std::map<std::string, std::string> expected{
        {"DisplayName", "Fourbars"},
        {"DisplayVersion", FOURBARS_VERSION},
        {"Publisher", "The Fourbars developers"},
        {"DisplayIcon", folder + "\\fourbars.exe,0"},
        {"InstallLocation", folder},
        {"MadeFolder", made},
        {"UninstallString", "\"" + folder + "\\Uninstall.exe\""},
        {"QuietUninstallString", "\"" + folder + "\\Uninstall.exe\" /S"},
        {"NoModify", "1"},
        {"NoRepair", "1"}};
    for (const auto& [name, value] : expected) {
      EXPECT_EQ(Fact(entry, name), value) << name << " of the uninstall entry:" << Listed(entry);
    }
  }

  // As a user starts it: the shell opens the shortcut, which starts the program.
  void StartFromTheShortcutAndClose(const std::string& folder) {
    xdriver::XSession x(DisplayName());
    xdriver::ChildProcess start(wine_session::kWine, {"start", shortcut_}, Environment(), true);
    ASSERT_EQ(start.WaitForExit(kRun), 0);
    const xdriver::WindowId window = x.WaitForWindow(fourbars_window::kTitle, kWineStart);
    EXPECT_EQ(ProgramOf(x, window), folder + "\\fourbars.exe");
    x.Close(window);
    EXPECT_TRUE(wine_session::WaitUntilEnded(DisplayName(), kPrefix, milliseconds(15000)))
        << "the program still runs after its window was closed";
  }

  // As an administrator removes it: the uninstall entry's command, silently.
  void UninstallAndExpectNothingLeft() {
    std::string uninstaller = Fact(Probe({"key", kUninstallKey}), "UninstallString").value_or("");
    ASSERT_TRUE(uninstaller.size() > 2 && uninstaller.front() == '"' && uninstaller.back() == '"')
        << uninstaller;
    ASSERT_NO_FATAL_FAILURE(Run({uninstaller.substr(1, uninstaller.size() - 2), "/S"}));
    // Windows deletes the uninstaller's copy, in the temporary folder, when it restarts, as it
    // does whatever a running program cannot delete; Wine restarts with wineboot -r.
    ASSERT_NO_FATAL_FAILURE(Run({"wineboot", "-r"}));
    ExpectNothingLeft();
  }

  // What the prefix holds is what it held before the install: nothing added, nothing taken away.
  void ExpectNothingLeft() {
    const PrefixState after = StateOfPrefix();
    const std::vector<std::string> files = Added(before_.files, after.files);
    const std::vector<std::string> registry = Added(before_.registry, after.registry);
    const std::vector<std::string> removed = Added(after.files, before_.files);
    EXPECT_TRUE(files.empty()) << "files left on drive C:" << Listed(files);
    EXPECT_TRUE(registry.empty()) << "registry keys and values left" << Listed(registry);
    EXPECT_TRUE(removed.empty()) << "files and folders removed that were there before"
                                 << Listed(removed);
  }

  // A folder of drive C: that is there before the install, the prefix's state taken with it.
  void MakeFolderBeforehand(const std::string& folder) {
    fs::create_directories(HostPath(folder));
    before_ = StateOfPrefix();
  }

  // Waits for the installer's page whose Next button reads `next`, in its window titled
  // `title`, checks the window's title and its branding line, and presses Next.
  void GoOnFrom(const std::string& title, const std::string& next) {
    const std::vector<std::string> page = Probe({"page", title, next});
    ASSERT_EQ(Fact(page, "title"), title) << "no page with " << next << ":" << Listed(page);
    EXPECT_EQ(Fact(page, "branding"), "Fourbars " FOURBARS_VERSION);
  }

  PrefixState before_;
  std::string programFiles_;
  std::string shortcut_;
};

struct FolderCase {
  const char* name;
  const char* folder;    // empty for the default
  const char* existing;  // a folder there before the install, which must stay, or empty
  const char* made;      // the outermost folder the install makes, empty for the default
};

void PrintTo(const FolderCase& folder, std::ostream* out) {
  *out << folder.name;
}

class InstallerInto : public Installer, public testing::WithParamInterface<FolderCase> {};

TEST_P(InstallerInto, InstallsSilentlyStartsFromItsShortcutAndUninstallsLeavingNothing) {
  const std::string chosen = GetParam().folder;
  const std::string folder = chosen.empty() ? DefaultFolder() : chosen;
  if (*GetParam().existing != '\0') MakeFolderBeforehand(GetParam().existing);
  ASSERT_NO_FATAL_FAILURE(Install(chosen));
  ASSERT_NO_FATAL_FAILURE(ExpectInstalledIn(folder, chosen.empty() ? folder : GetParam().made));
  ASSERT_NO_FATAL_FAILURE(StartFromTheShortcutAndClose(folder));
  UninstallAndExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Folders, InstallerInto,
                         testing::Values(FolderCase{"DefaultFolder", "", "", ""},
                                         FolderCase{"FolderWithSpacesInAnExistingOne",
                                                    "C:\\Tools\\Four Bars Here", "C:\\Tools",
                                                    "C:\\Tools\\Four Bars Here"}),
                         testing_support::CaseName());

// The older copy in a folder of a new folder of its own: both go, the folder it made with it.
TEST_F(Installer, RemovesAnOlderCopyWhereverItWasInstalledWithTheFoldersItMade) {
  ASSERT_NO_FATAL_FAILURE(Install("C:\\Apps\\Fourbars"));
  ASSERT_NO_FATAL_FAILURE(ExpectInstalledIn("C:\\Apps\\Fourbars", "C:\\Apps"));
  ASSERT_NO_FATAL_FAILURE(Install("C:\\Four Bars Here"));
  EXPECT_FALSE(fs::exists(HostPath("C:\\Apps"))) << "the older copy's folders are still there";
  ASSERT_NO_FATAL_FAILURE(ExpectInstalledIn("C:\\Four Bars Here", "C:\\Four Bars Here"));
  UninstallAndExpectNothingLeft();
}

// As a user installs: page by page, each with the window's title and the installer's own
// branding line, then the finish page's "Run Fourbars", checked as it comes; and the uninstaller
// the same way from the uninstall entry.
TEST_F(Installer, GoesPageByPageAndItsFinishPageHasTheDesktopShellStartTheProgram) {
  xdriver::XSession x(DisplayName());
  xdriver::ChildProcess installer(wine_session::kWine, {kInstaller}, Environment(), true);
  // Exactly these titles in the window list, as a task bar shows them.
  x.WaitForWindow("Fourbars Setup", kWineStart, &installer);
  ASSERT_NO_FATAL_FAILURE(GoOnFrom("Fourbars Setup", "I Agree"));
  ASSERT_NO_FATAL_FAILURE(GoOnFrom("Fourbars Setup", "Install"));
  ASSERT_NO_FATAL_FAILURE(GoOnFrom("Fourbars Setup", "Finish"));

  const xdriver::WindowId window = x.WaitForWindow(fourbars_window::kTitle, kWineStart);
  EXPECT_EQ(ProgramOf(x, window), DefaultFolder() + "\\fourbars.exe");
  const std::vector<std::string> started = Probe({"started", std::string(fourbars_window::kTitle)});
  EXPECT_EQ(Fact(started, "program"), "fourbars.exe") << Listed(started);
  EXPECT_EQ(Fact(started, "parent"), "explorer.exe")
      << "the program was not started by the desktop's shell";
  EXPECT_EQ(installer.WaitForExit(kRun), 0);
  x.Close(window);
  ASSERT_TRUE(wine_session::WaitUntilEnded(DisplayName(), kPrefix, kRun));
  ASSERT_NO_FATAL_FAILURE(ExpectInstalledIn(DefaultFolder(), DefaultFolder()));

  std::string uninstaller = Fact(Probe({"key", kUninstallKey}), "UninstallString").value_or("");
  ASSERT_TRUE(uninstaller.size() > 2) << uninstaller;
  xdriver::ChildProcess uninstall(
      wine_session::kWine, {uninstaller.substr(1, uninstaller.size() - 2)}, Environment(), true);
  x.WaitForWindow("Fourbars Uninstall", kWineStart);
  ASSERT_NO_FATAL_FAILURE(GoOnFrom("Fourbars Uninstall", "Uninstall"));
  ASSERT_NO_FATAL_FAILURE(GoOnFrom("Fourbars Uninstall", "Finish"));
  EXPECT_EQ(uninstall.WaitForExit(kRun), 0);
  ASSERT_TRUE(wine_session::WaitUntilEnded(DisplayName(), kPrefix, kRun));
  ASSERT_NO_FATAL_FAILURE(Run({"wineboot", "-r"}));
  ExpectNothingLeft();
}

using PortableZip = WineTestBed;

// Nothing to install: unpacked anywhere, the program runs from where it lies.
TEST_F(PortableZip, HoldsTheProgramAndItsLicenceAndTheProgramRunsUnpacked) {
  const xdriver::TempDir unpacked;
  xdriver::ChildProcess unzip(
      CMAKE_COMMAND,
      {"-E", "chdir", unpacked.Path().string(), CMAKE_COMMAND, "-E", "tar", "xf", kZip},
      Environment(), true);
  ASSERT_EQ(unzip.WaitForExit(milliseconds(30000)), 0);
  std::set<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(unpacked.Path())) {
    files.insert(fs::relative(entry.path(), unpacked.Path()).string());
  }
  const std::string folder = fs::path(kPackage).filename().string();
  EXPECT_EQ(files,
            (std::set<std::string>{folder, folder + "/LICENCE.txt", folder + "/fourbars.exe"}));
  EXPECT_EQ(Contents(unpacked.Path() / folder / "LICENCE.txt"), WindowsLicence());

  xdriver::XSession x(DisplayName());
  xdriver::ChildProcess program(wine_session::kWine,
                                {(unpacked.Path() / folder / "fourbars.exe").string()},
                                Environment(), true);
  const xdriver::WindowId window = x.WaitForWindow(fourbars_window::kTitle, kWineStart, &program);
  x.Close(window);
  EXPECT_EQ(program.WaitForExit(milliseconds(10000)), 0);
}

}  // namespace
