// The resources that the build compiles into zemro-isp.exe, read back as Windows reads them for
// the file's properties: the version numbers and texts, and the program's icon.
#include "platform_text.h"
#include "program_dirs.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// The built program, at build-windows/bin beside these tests' build-windows/tests/bin.
std::wstring bench_flasher() {
    // The path is folded as text, without looking at the disk: build-windows/tests/bin/../../bin
    // becomes build-windows/bin.
    return (zemro::executable_path().parent_path() / ".." / ".." / "bin" / "zemro-isp.exe")
        .lexically_normal()
        .native();
}

TEST(VersionResource, TheBenchFlasherCarriesTheProjectVersionAndItsIcon) {
    const std::wstring exe = bench_flasher();
    DWORD handle = 0;
    // A size of 0 means the file is missing or has no version resource, so the test stops before
    // it reads an empty buffer.
    const DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), &handle);
    ASSERT_GT(size, 0u) << zemro::utf8_from_utf16(exe);
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, ZEMRO_PROJECT_VERSION);

    // Looks only under language 0409 with code page 04B0 (1200, Unicode); texts filed under
    // another pair come back as "(none)".
    const auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!::VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &chars))
            return std::string("(none)");
        // The count includes the closing null, so 14 gives the 13 characters of "zemro-isp.exe"; a
        // count of 0 must not wrap below zero.
        return zemro::utf8_from_utf16(std::wstring(value, chars ? chars - 1 : 0));
    };
    EXPECT_EQ(text(L"ProductVersion"), ZEMRO_PROJECT_VERSION);
    EXPECT_EQ(text(L"OriginalFilename"), "zemro-isp.exe");
    EXPECT_EQ(text(L"ProductName"), "ZEMRO Firmware Update");

    // Mapped as data, the program's resources can be searched without running its code or loading
    // its imports.
    const HMODULE module = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(::FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON), nullptr);
    EXPECT_NE(::FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST), nullptr);
    ::FreeLibrary(module);
}

}  // namespace
