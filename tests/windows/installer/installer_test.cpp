// The Windows installer, run the way an administrator's silent install runs it: "setup.exe /S"
// into Program Files, then what a person and Windows see of it (the folder, the entry in the list
// of installed programs, the Start menu, each file's version, the licences), the installed
// programs started, an upgrade to a later version in the folder in use and the refusals (a folder
// with another program's files, a running program, an older setup, an update address that is not
// https, an old Windows), and the silent uninstall, after which nothing of it may be left.
//
// It installs for the whole machine, so it runs only in the Wine prefix that
// scripts/windows-test.sh made for this run, never in a person's own prefix or on a real
// Windows. The suites share one install and run in the order written: the uninstall comes last.
#include "control_ids.h"
#include "platform_text.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kProduct = "ZEMRO Firmware Update";
constexpr const wchar_t* kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZEMRO Firmware Update";

fs::path beside_tests(const char* relative) {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return (fs::path(self).parent_path() / relative).lexically_normal();
}

fs::path setup_exe() { return beside_tests(ZEMRO_SETUP_EXE); }
// The same installer made for the next major version, without icon.ico.
fs::path next_setup_exe() { return beside_tests(ZEMRO_NEXT_SETUP_EXE); }

// The names of the files the build ships, one a line, as the installer was made from them.
std::vector<std::string> shipped_files() {
    std::ifstream in(beside_tests(ZEMRO_INSTALLER_CONTENTS));
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

bool ships(std::string_view name) {
    const auto names = shipped_files();
    return std::find(names.begin(), names.end(), name) != names.end();
}

fs::path known_folder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    if (FAILED(SHGetKnownFolderPath(id, 0, nullptr, &path))) {
        CoTaskMemFree(path);
        return {};
    }
    fs::path result(path);
    CoTaskMemFree(path);
    return result;
}

fs::path install_dir() { return known_folder(FOLDERID_ProgramFiles) / kProduct; }
fs::path start_menu_entry() {
    return known_folder(FOLDERID_CommonPrograms) / (std::string(kProduct) + ".lnk");
}

// Runs `exe` with `args` appended to its command line exactly as given (the installer's options
// "/D=" and "_?=" take the rest of the line, unquoted) and waits for it to end. Returns its exit
// status, or -1 when it did not start.
long run(const fs::path& exe, const std::wstring& args) {
    std::wstring command = L"\"" + exe.wstring() + L"\" " + args;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "cannot start " << zemro::utf8_from_path(exe) << ": Windows error "
                      << GetLastError();
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

// NSIS's uninstaller copies itself to TEMP, starts the copy and returns at once. The test does
// the same but waits: it runs a copy of its own with "_?=" naming the folder to remove.
long uninstall_from(const fs::path& dir) {
    const fs::path copy = fs::temp_directory_path() / "zemro-installer-test-uninstall.exe";
    std::error_code ignored;
    if (!fs::copy_file(dir / "Uninstall.exe", copy, fs::copy_options::overwrite_existing, ignored))
        return -1;
    const long status = run(copy, L"/S _?=" + dir.wstring());
    fs::remove(copy, ignored);
    return status;
}

std::optional<std::wstring> registry_text(const wchar_t* name) {
    wchar_t value[1024];
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey, name, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(value);
}

std::optional<DWORD> registry_number(const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// The entries in the list of installed programs that name this product.
int entries_of_this_product() {
    HKEY list = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                      KEY_READ | KEY_WOW64_64KEY, &list) != ERROR_SUCCESS)
        return 0;
    int count = 0;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(list, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        wchar_t value[256];
        DWORD size = sizeof(value);
        if (RegGetValueW(list, name, L"DisplayName", RRF_RT_REG_SZ, nullptr, value, &size) ==
                ERROR_SUCCESS &&
            wcscmp(value, L"ZEMRO Firmware Update") == 0)
            ++count;
    }
    RegCloseKey(list);
    return count;
}

bool uninstall_key_exists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The program a shortcut starts, read through the shell as Explorer reads it.
fs::path shortcut_target(const fs::path& link) {
    fs::path target;
    IShellLinkW* shell_link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shell_link))))
        return target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t path[MAX_PATH] = L"";
        if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
            SUCCEEDED(shell_link->GetPath(path, MAX_PATH, nullptr, 0)))
            target = path;
        file->Release();
    }
    shell_link->Release();
    return target;
}

// A file's version resource as Windows shows it in the file's properties.
struct VersionInfo {
    std::string fixed;  // the numeric file version, "1.0.0.0"
    std::string product_name, product_version, file_version;
};

std::optional<VersionInfo> version_of(const fs::path& file) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0) return std::nullopt;
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return std::nullopt;

    VersionInfo info;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length))
        info.fixed = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                     std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                     std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                     std::to_string(LOWORD(fixed->dwFileVersionLS));
    // The texts sit under the first language and code page that the file lists.
    WORD* translation = nullptr;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        length < 2 * sizeof(WORD))
        return info;
    wchar_t block[32];
    swprintf(block, 32, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    const auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        const std::wstring key = std::wstring(block) + name;
        if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &chars))
            return std::string();
        return zemro::utf8_from_utf16(std::wstring(value, chars ? chars - 1 : 0));
    };
    info.product_name = text(L"ProductName");
    info.product_version = text(L"ProductVersion");
    info.file_version = text(L"FileVersion");
    return info;
}

// The files in `dir` and its sub-folders, as paths relative to it with "/" between the parts.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            names.push_back(
                zemro::utf8_from_path(entry.path().lexically_relative(dir).generic_wstring()));
    std::sort(names.begin(), names.end());
    return names;
}

// What the folder holds, each file with its size and time of change, and what the entry in the
// list of programs says: what "nothing changed" compares.
using Snapshot = std::tuple<std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>,
                            std::optional<std::wstring>, std::optional<std::wstring>>;

Snapshot snapshot(const fs::path& dir) {
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
    std::error_code ec;
    if (fs::exists(dir, ec))
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file())
                files[zemro::utf8_from_path(entry.path().lexically_relative(dir))] = {
                    entry.file_size(), entry.last_write_time()};
    return {files, registry_text(L"DisplayVersion"), registry_text(L"InstalledFiles")};
}

// The size in KiB, rounded up, of the files the installer put into `dir`: the shipped ones in
// `names` and the uninstaller.
std::uintmax_t installed_kib(const fs::path& dir, const std::vector<std::string>& names) {
    std::uintmax_t bytes = fs::file_size(dir / "Uninstall.exe");
    for (const std::string& name : names) bytes += fs::file_size(dir / zemro::path_from_utf8(name));
    return (bytes + 1023) / 1024;
}

// Wine keeps a folder that an uninstaller or a test removed for a moment after a program that
// ran there ended (the removal is pending while a handle to it is still open): waits, at most ten
// seconds, until it is gone, removing what is left in it; false when it is still there.
bool removed(const fs::path& dir) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        if (!fs::exists(dir, ec)) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The same, for a folder that the uninstaller removes by itself.
bool gone(const fs::path& dir) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code ec;
    while (fs::exists(dir, ec)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool in_the_runs_own_prefix() {
    const char* made = std::getenv("ZEMRO_TEST_WINE_PREFIX");
    const char* used = std::getenv("WINEPREFIX");
    return made && used && *made && std::string_view(made) == used;
}

// Installs once for every test that needs it; -1 until the installer has run.
long install_status = -1;

void ensure_installed() {
    if (install_status == -1 || !fs::exists(install_dir()))
        install_status = run(setup_exe(), L"/S");
}

// The Windows version that Wine reports to the programs it starts from now on ("win10", "win7"):
// HKCU\Software\Wine's "Version", read by each program when it starts. Only ever set in the run's
// own prefix.
void report_windows_version(const wchar_t* version) {
    const auto bytes = static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t));
    ASSERT_EQ(
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine", L"Version", REG_SZ, version, bytes),
        ERROR_SUCCESS);
}

// The setup requires Windows 10 version 1607 or later, and Wine reports Windows 7 unless told
// otherwise: the prefix reports Windows 10 while the tests run, as a machine the product supports.
// Whatever a failed or filtered run leaves installed goes at the end.
class WindowsTenAndNoLeftovers : public ::testing::Environment {
public:
    void SetUp() override {
        if (in_the_runs_own_prefix()) report_windows_version(L"win10");
    }
    void TearDown() override {
        if (!in_the_runs_own_prefix()) return;
        if (fs::exists(install_dir() / "Uninstall.exe")) uninstall_from(install_dir());
        RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine", L"Version");
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new WindowsTenAndNoLeftovers);

// Runs only in the run's own prefix; the shell (the Start menu entry) needs COM.
class InTheRunsPrefix : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }

    void SetUp() override {
        if (!in_the_runs_own_prefix())
            GTEST_SKIP() << "This test installs for the whole machine and runs only in the Wine "
                            "prefix that scripts/windows-test.sh makes.";
        ASSERT_TRUE(fs::exists(setup_exe()))
            << "The installer is missing: " << zemro::utf8_from_path(setup_exe())
            << ". Build the target windows-installer.";
    }
};

// One silent install into Program Files, made by the first test that needs it.
class Installed : public InTheRunsPrefix {
protected:
    void SetUp() override {
        InTheRunsPrefix::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ensure_installed();
        ASSERT_EQ(install_status, 0) << "setup.exe /S failed";
    }
};

TEST_F(Installed, TheSetupProgramCarriesTheProjectVersion) {
    const auto info = version_of(setup_exe());
    ASSERT_TRUE(info) << "setup.exe has no version resource";
    EXPECT_EQ(info->fixed, ZEMRO_PROJECT_VERSION ".0");
    EXPECT_EQ(info->product_name, kProduct);
    EXPECT_EQ(info->product_version, ZEMRO_PROJECT_VERSION);
}

TEST_F(Installed, PutsExactlyTheShippedFilesAndTheUninstallerIntoProgramFiles) {
    auto expected = shipped_files();
    // Whatever else the build gains, these two always ship.
    EXPECT_TRUE(ships("zemro-isp.exe"));
    EXPECT_TRUE(ships("icon.ico"));
    expected.push_back("Uninstall.exe");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(install_dir()), expected);
}

TEST_F(Installed, ShipsStrippedPrograms) {
    // With its debug information the bench flasher alone is over 10 MB.
    EXPECT_LT(fs::file_size(install_dir() / "zemro-isp.exe"), 5u << 20);
}

TEST_F(Installed, RegistersInTheListOfInstalledPrograms) {
    const std::wstring dir = install_dir().wstring();
    EXPECT_EQ(registry_text(L"DisplayName"), zemro::utf16_from_utf8(kProduct));
    EXPECT_EQ(registry_text(L"DisplayVersion"), zemro::utf16_from_utf8(ZEMRO_PROJECT_VERSION));
    EXPECT_EQ(registry_text(L"Publisher"), L"ZEMRO");
    EXPECT_EQ(registry_text(L"DisplayIcon"), dir + L"\\icon.ico");
    EXPECT_EQ(registry_text(L"InstallLocation"), dir);
    EXPECT_EQ(registry_text(L"UninstallString"), L"\"" + dir + L"\\Uninstall.exe\"");
    EXPECT_EQ(registry_text(L"QuietUninstallString"), L"\"" + dir + L"\\Uninstall.exe\" /S");
    EXPECT_EQ(registry_number(L"NoModify"), 1u);
    EXPECT_EQ(registry_number(L"NoRepair"), 1u);

    // The size in KiB of the files the installer put there.
    EXPECT_EQ(registry_number(L"EstimatedSize"), installed_kib(install_dir(), shipped_files()));
}

TEST_F(Installed, InstallsTheLicencesOfWhatTheProgramsAreMadeOf) {
    const fs::path licenses = install_dir() / "licenses";
    // The project's own, word for word.
    EXPECT_EQ(file_text(licenses / "ZEMRO Firmware Update.txt"),
              file_text(beside_tests(ZEMRO_PROJECT_LICENSE)));
    EXPECT_NE(file_text(licenses / "ZEMRO Firmware Update.txt").find("MIT License"),
              std::string::npos);
    // hidapi's as its source carries them: the choice among three, and each of the three.
    EXPECT_NE(file_text(licenses / "hidapi LICENSE.txt")
                  .find("HIDAPI can be used under one of three licenses"),
              std::string::npos);
    for (const char* name :
         {"hidapi LICENSE-bsd.txt", "hidapi LICENSE-gpl3.txt", "hidapi LICENSE-orig.txt"})
        EXPECT_GT(fs::file_size(licenses / name), 200u) << name;
    // The runtime linked into every program: MinGW-w64's, with winpthreads.
    const std::string runtime = file_text(licenses / "MinGW-w64 runtime.txt");
    EXPECT_NE(runtime.find("mingw-w64-libraries/winpthreads"), std::string::npos);
    EXPECT_NE(runtime.find("Files: mingw-w64-crt/"), std::string::npos);
}

TEST_F(Installed, EveryProgramAndLibraryCarriesAVersion) {
    for (const auto& entry : fs::directory_iterator(install_dir())) {
        const std::string name = zemro::utf8_from_path(entry.path().filename());
        const std::string ext = zemro::utf8_from_path(entry.path().extension());
        if (ext != ".exe" && ext != ".dll") continue;
        SCOPED_TRACE(name);
        const auto info = version_of(entry.path());
        ASSERT_TRUE(info) << "no version resource";
        EXPECT_FALSE(info->file_version.empty());
        // hidapi.dll carries the library's own version; everything else is this product's.
        if (name == "hidapi.dll") continue;
        EXPECT_EQ(info->fixed, ZEMRO_PROJECT_VERSION ".0");
        EXPECT_EQ(info->product_name, kProduct);
        EXPECT_EQ(info->product_version, ZEMRO_PROJECT_VERSION);
    }
}

TEST_F(Installed, TheStrippedBenchFlasherStarts) {
    EXPECT_EQ(run(install_dir() / "zemro-isp.exe", L"--version"), 0);
}

TEST_F(Installed, TheStartMenuStartsTheInstalledUpdater) {
    ASSERT_TRUE(ships("zemro-fwupdate.exe")) << "the installer does not ship the updater";
    ASSERT_TRUE(fs::exists(start_menu_entry())) << zemro::utf8_from_path(start_menu_entry());
    EXPECT_EQ(shortcut_target(start_menu_entry()), install_dir() / "zemro-fwupdate.exe");
}

TEST_F(Installed, TheInstalledUpdaterStarts) {
    ASSERT_TRUE(ships("zemro-fwupdate.exe")) << "the installer does not ship the updater";
    EXPECT_EQ(run(install_dir() / "zemro-fwupdate.exe", L"--version"), 0);
}

// The window of the started updater, once it is shown; null after 30 seconds without one.
struct WindowSearch {
    DWORD pid;
    HWND found = nullptr;
};

BOOL CALLBACK find_updater_window(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t kind[64];
    if (pid == search->pid && GetClassNameW(hwnd, kind, 64) &&
        std::wstring(kind) == zemro::win32::WINDOW_CLASS) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND window_of(const Started& started) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        WindowSearch search{static_cast<DWORD>(started.pid)};
        EnumWindows(&find_updater_window, reinterpret_cast<LPARAM>(&search));
        if (search.found && IsWindowVisible(search.found)) return search.found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

// The updater's log as another program reads it from the window.
std::string log_of(HWND window) {
    const HWND log = GetDlgItem(window, zemro::win32::ID_LOG);
    const auto length = SendMessageW(log, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(log, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    std::erase(text, L'\r');
    return zemro::utf8_from_utf16(text);
}

// Closes the started updater's window and waits for the program to end.
void close_updater(Started& started, HWND window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (!ended_within(started, std::chrono::seconds(20))) {
        ADD_FAILURE() << "the updater did not end after its window was closed";
        TerminateProcess(static_cast<HANDLE>(started.process), 1);
    }
    finish(started);
}

// The machine's update address, where the installer's /URL= puts it.
fs::path machine_config() {
    return known_folder(FOLDERID_ProgramData) / kProduct / "update-config.js";
}

// An install in a folder of the person's choosing, upgraded by the next version's setup: the
// whole life of one install, from the setup with an update address to the uninstall.
class Upgrade : public InTheRunsPrefix {
protected:
    void SetUp() override {
        InTheRunsPrefix::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(fs::exists(next_setup_exe()))
            << "The next version's installer is missing: "
            << zemro::utf8_from_path(next_setup_exe())
            << ". Build the target windows-installer-next-version.";
        // This suite makes its own install, so the one in Program Files goes first.
        if (fs::exists(install_dir() / "Uninstall.exe")) {
            ASSERT_EQ(uninstall_from(install_dir()), 0);
        }
        install_status = -1;
        ASSERT_TRUE(removed(chosen)) << zemro::utf8_from_path(chosen) << " cannot be removed";
        ASSERT_TRUE(removed(elsewhere)) << zemro::utf8_from_path(elsewhere) << " cannot be removed";
        fs::remove(machine_config());
    }
    void TearDown() override {
        if (fs::exists(chosen / "Uninstall.exe")) uninstall_from(chosen);
        EXPECT_TRUE(removed(chosen)) << zemro::utf8_from_path(chosen) << " cannot be removed";
        EXPECT_TRUE(removed(elsewhere)) << zemro::utf8_from_path(elsewhere) << " cannot be removed";
    }

    const fs::path chosen = known_folder(FOLDERID_ProgramFiles) / "Tools" / "ZEMRO updater";
    const fs::path elsewhere = fs::temp_directory_path() / "zemro-installer-test-elsewhere";
};

TEST_F(Upgrade, ANewerVersionReplacesTheInstallInItsFolderAndAnOlderOneChangesNothing) {
    // An update address that is not https is refused, and nothing is installed.
    EXPECT_NE(
        run(setup_exe(), L"/S /URL=http://updates.example/latest.json /D=" + chosen.wstring()), 0);
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_FALSE(fs::exists(machine_config()));
    EXPECT_FALSE(uninstall_key_exists());

    ASSERT_EQ(
        run(setup_exe(), L"/S /URL=https://updates.example/latest.json /D=" + chosen.wstring()), 0);
    EXPECT_NE(file_text(machine_config())
                  .find("ZEMRO_UPDATE_URL = \"https://updates.example/latest.json\";"),
              std::string::npos)
        << file_text(machine_config());
    std::ofstream(chosen / "notes.txt", std::ios::binary) << std::string(300 * 1024, 'n');

    {
        // The installed updater takes the machine's address; while it runs, no setup touches
        // the folder.
        Started updater =
            start_program(chosen / "zemro-fwupdate.exe", {"--demo", "up-to-date"}, {});
        const HWND window = window_of(updater);
        ASSERT_NE(window, nullptr) << "the installed updater shows no window";
        EXPECT_NE(log_of(window).find("\nupdate address: https://updates.example/latest.json\n"),
                  std::string::npos)
            << log_of(window);
        const Snapshot before = snapshot(chosen);
        EXPECT_EQ(run(next_setup_exe(), L"/S"), 7);
        EXPECT_EQ(snapshot(chosen), before);
        close_updater(updater, window);
    }

    // The next version, without /D: the folder in use, the dropped file gone, the person's file
    // and the machine's address kept, one entry in the list of programs.
    ASSERT_EQ(run(next_setup_exe(), L"/S"), 0);
    EXPECT_FALSE(fs::exists(install_dir())) << "the upgrade went to the default folder";
    EXPECT_FALSE(fs::exists(chosen / "icon.ico")) << "the file the new version dropped is left";
    EXPECT_TRUE(fs::exists(chosen / "zemro-isp.exe"));
    EXPECT_EQ(file_text(chosen / "notes.txt").size(), 300u * 1024);
    EXPECT_NE(file_text(machine_config()).find("https://updates.example/latest.json"),
              std::string::npos);
    EXPECT_EQ(registry_text(L"DisplayVersion"), zemro::utf16_from_utf8(ZEMRO_NEXT_VERSION));
    EXPECT_EQ(registry_text(L"InstallLocation"), chosen.wstring());
    EXPECT_EQ(entries_of_this_product(), 1);
    // The entry's size is that of the installed files, not of the person's file beside them.
    auto next_files = shipped_files();
    std::erase(next_files, "icon.ico");
    EXPECT_EQ(registry_number(L"EstimatedSize"), installed_kib(chosen, next_files));
    std::vector<std::string> expected = next_files;
    expected.push_back("Uninstall.exe");
    expected.push_back("notes.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(chosen), expected);

    // Another folder while this install is in use is refused; so is the older setup.
    EXPECT_EQ(run(next_setup_exe(), L"/S /D=" + elsewhere.wstring()), 5);
    EXPECT_FALSE(fs::exists(elsewhere / "zemro-isp.exe"));
    const Snapshot upgraded = snapshot(chosen);
    EXPECT_EQ(run(setup_exe(), L"/S"), 6);
    EXPECT_EQ(snapshot(chosen), upgraded);

    // The same version again repairs: a lost program comes back.
    fs::remove(chosen / "zemro-isp.exe");
    ASSERT_EQ(run(next_setup_exe(), L"/S"), 0);
    EXPECT_TRUE(fs::exists(chosen / "zemro-isp.exe"));

    // The uninstall takes the machine's address that the setup wrote, and leaves the person's
    // file.
    ASSERT_EQ(uninstall_from(chosen), 0);
    EXPECT_FALSE(fs::exists(machine_config().parent_path()));
    EXPECT_EQ(names_in(chosen), std::vector<std::string>{"notes.txt"});
    EXPECT_FALSE(uninstall_key_exists());
}

// An update address that an IT department put there itself stays when the program goes.
TEST_F(Upgrade, TheUninstallKeepsAMachineAddressTheSetupDidNotWrite) {
    fs::create_directories(machine_config().parent_path());
    std::ofstream(machine_config(), std::ios::binary)
        << "ZEMRO_UPDATE_URL = \"https://it.example/latest.json\";\n";
    ASSERT_EQ(run(setup_exe(), L"/S /D=" + chosen.wstring()), 0);
    ASSERT_EQ(uninstall_from(chosen), 0);
    EXPECT_EQ(file_text(machine_config()),
              "ZEMRO_UPDATE_URL = \"https://it.example/latest.json\";\n");
    fs::remove_all(machine_config().parent_path());
}

// The machine's folder is the administrator's after a setup: a file in it that another account
// may change (here: every account, given full control, since Wine shows every file as the running
// account's) is renamed aside, and /URL= writes a new file, so a file linked to another is never
// written into.
TEST_F(Upgrade, TheSetupMakesTheMachinesFolderTheAdministratorsOwn) {
    const fs::path folder = machine_config().parent_path();
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(machine_config(), std::ios::binary)
        << "ZEMRO_UPDATE_URL = \"https://planted.example/latest.json\";\n";
    PSECURITY_DESCRIPTOR everyone = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:(A;;FA;;;WD)", SDDL_REVISION_1, &everyone, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(everyone, &present, &dacl, &defaulted);
    std::wstring name = machine_config().wstring();
    ASSERT_EQ(SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, dacl, nullptr),
              ERROR_SUCCESS);
    LocalFree(everyone);

    ASSERT_EQ(run(setup_exe(), L"/S /D=" + chosen.wstring()), 0);
    EXPECT_FALSE(fs::exists(machine_config()));
    EXPECT_EQ(file_text(folder / "update-config.js.moved-aside"),
              "ZEMRO_UPDATE_URL = \"https://planted.example/latest.json\";\n");

    const fs::path victim = fs::temp_directory_path() / "zemro-installer-test-victim.txt";
    std::ofstream(victim, std::ios::binary) << "keep me\n";
    ASSERT_TRUE(CreateHardLinkW(machine_config().c_str(), victim.c_str(), nullptr));
    ASSERT_EQ(
        run(setup_exe(), L"/S /URL=https://updates.example/latest.json /D=" + chosen.wstring()), 0);
    EXPECT_EQ(file_text(victim), "keep me\n");
    EXPECT_NE(file_text(machine_config())
                  .find("ZEMRO_UPDATE_URL = \"https://updates.example/latest.json\";"),
              std::string::npos);
    fs::remove(victim);

    // The uninstall takes the address it wrote and leaves what it moved aside, and so the folder.
    ASSERT_EQ(uninstall_from(chosen), 0);
    EXPECT_FALSE(fs::exists(machine_config()));
    EXPECT_TRUE(fs::exists(folder / "update-config.js.moved-aside"));
    fs::remove_all(folder);
}

// What the setup refuses before it changes anything, with /S ending with the status the IT
// department's script sees.
TEST_F(Upgrade, RefusesAForeignFolderAndAnOldWindows) {
    // A folder with another program's hidapi.dll, such as the companion application's.
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "hidapi.dll", std::ios::binary) << "the companion's own";
    EXPECT_EQ(run(setup_exe(), L"/S /D=" + elsewhere.wstring()), 5);
    EXPECT_EQ(file_text(elsewhere / "hidapi.dll"), "the companion's own");
    EXPECT_EQ(names_in(elsewhere), std::vector<std::string>{"hidapi.dll"});
    EXPECT_FALSE(uninstall_key_exists());

    // Windows 7, whose user32 lacks what the programs need.
    report_windows_version(L"win7");
    const long status = run(setup_exe(), L"/S /D=" + chosen.wstring());
    report_windows_version(L"win10");
    EXPECT_EQ(status, 3);
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_FALSE(uninstall_key_exists());
}

// After the tests above: the uninstall of that same install.
class Uninstalled : public InTheRunsPrefix {};

TEST_F(Uninstalled, LeavesNoFolderNoRegistryEntryAndNoStartMenuEntry) {
    ensure_installed();
    ASSERT_EQ(install_status, 0) << "setup.exe /S failed";
    ASSERT_EQ(uninstall_from(install_dir()), 0);
    EXPECT_TRUE(gone(install_dir())) << "the uninstall left the folder, with: "
                                     << ::testing::PrintToString(names_in(install_dir()));
    EXPECT_FALSE(uninstall_key_exists());
    EXPECT_FALSE(fs::exists(start_menu_entry()));
    install_status = -1;
}

// A person may install into a folder of their own choosing that already holds files: the
// uninstall takes away only what it put there.
TEST_F(Uninstalled, KeepsAPersonsOwnFilesInTheChosenFolder) {
    const fs::path dir = fs::temp_directory_path() / "zemro-installer-test-chosen";
    ASSERT_TRUE(removed(dir));
    fs::create_directories(dir);
    std::ofstream(dir / "notes.txt") << "mine";

    ASSERT_EQ(run(setup_exe(), L"/S /D=" + dir.wstring()), 0);
    EXPECT_TRUE(fs::exists(dir / "zemro-isp.exe"));
    EXPECT_EQ(registry_text(L"InstallLocation"), dir.wstring());
    ASSERT_EQ(uninstall_from(dir), 0);
    ASSERT_TRUE(fs::exists(dir / "notes.txt")) << "the uninstall removed the person's own file";
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"notes.txt"});
    EXPECT_FALSE(uninstall_key_exists());
    EXPECT_TRUE(removed(dir));
}

}  // namespace
