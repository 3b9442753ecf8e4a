// The Windows installer, run the way an administrator's silent install runs it: "setup.exe /S"
// into Program Files, then what a person and Windows see of it (the folder, the entry in the list
// of installed programs, the Start menu, each file's version), the installed programs started,
// and the silent uninstall, after which nothing may be left.
//
// It installs for the whole machine, so it runs only in the Wine prefix that
// scripts/windows-test.sh made for this run, never in a person's own prefix or on a real
// Windows. The suites share one install and run in the order written: the uninstall comes last.
#include "platform_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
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

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(zemro::utf8_from_path(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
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

// Whatever a failed or filtered run leaves installed goes at the end.
class RemoveLeftovers : public ::testing::Environment {
public:
    void TearDown() override {
        if (in_the_runs_own_prefix() && fs::exists(install_dir() / "Uninstall.exe"))
            uninstall_from(install_dir());
    }
};
const auto* const leftovers = ::testing::AddGlobalTestEnvironment(new RemoveLeftovers);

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

    // The size in KiB of what the folder holds, give or take the rounding of each file.
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(install_dir())) bytes += entry.file_size();
    const auto size = registry_number(L"EstimatedSize");
    ASSERT_TRUE(size);
    EXPECT_GE(*size + 1, bytes / 1024);
    EXPECT_LE(*size, bytes / 1024 + 8);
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
    if (!ships("zemro-fwupdate.exe")) {
        EXPECT_FALSE(fs::exists(start_menu_entry()));
        GTEST_SKIP() << "This build has no zemro-fwupdate.exe yet, so no Start menu entry.";
    }
    ASSERT_TRUE(fs::exists(start_menu_entry())) << zemro::utf8_from_path(start_menu_entry());
    EXPECT_EQ(shortcut_target(start_menu_entry()), install_dir() / "zemro-fwupdate.exe");
}

TEST_F(Installed, TheInstalledUpdaterStarts) {
    if (!ships("zemro-fwupdate.exe"))
        GTEST_SKIP() << "This build has no zemro-fwupdate.exe yet: not started.";
    EXPECT_EQ(run(install_dir() / "zemro-fwupdate.exe", L"--version"), 0);
}

// After the tests above: the uninstall of that same install.
class Uninstalled : public InTheRunsPrefix {};

TEST_F(Uninstalled, LeavesNoFolderNoRegistryEntryAndNoStartMenuEntry) {
    ensure_installed();
    ASSERT_EQ(install_status, 0) << "setup.exe /S failed";
    ASSERT_EQ(uninstall_from(install_dir()), 0);
    EXPECT_FALSE(fs::exists(install_dir()));
    EXPECT_FALSE(uninstall_key_exists());
    EXPECT_FALSE(fs::exists(start_menu_entry()));
    install_status = -1;
}

// A person may install into a folder of their own choosing that already holds files: the
// uninstall takes away only what it put there.
TEST_F(Uninstalled, KeepsAPersonsOwnFilesInTheChosenFolder) {
    const fs::path dir = fs::temp_directory_path() / "zemro-installer-test-chosen";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "notes.txt") << "mine";

    ASSERT_EQ(run(setup_exe(), L"/S /D=" + dir.wstring()), 0);
    EXPECT_TRUE(fs::exists(dir / "zemro-isp.exe"));
    EXPECT_EQ(registry_text(L"InstallLocation"), dir.wstring());
    ASSERT_EQ(uninstall_from(dir), 0);
    ASSERT_TRUE(fs::exists(dir / "notes.txt")) << "the uninstall removed the person's own file";
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"notes.txt"});
    EXPECT_FALSE(uninstall_key_exists());
    fs::remove_all(dir);
}

}  // namespace
