// Who may change a file on Windows, decided on security descriptors of the tests' own, written in
// SDDL, since Wine keeps no access lists of its own (it shows one made from the file's mode); and
// the whole check on real files of the run's Wine prefix once.
#include "file_trust.h"

#include "platform_text.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The person the decisions are made for, and another account of the same machine.
constexpr const wchar_t* PERSON = L"S-1-5-21-1111-2222-3333-1001";
constexpr const wchar_t* OTHER = L"S-1-5-21-1111-2222-3333-1002";

struct Descriptor {
    explicit Descriptor(const std::wstring& sddl) {
        EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
            << zemro::utf8_from_utf16(sddl);
    }
    ~Descriptor() { LocalFree(sd); }
    PSECURITY_DESCRIPTOR sd = nullptr;
};

std::string why(const std::wstring& sddl, bool folder) {
    PSID person = nullptr;
    ConvertStringSidToSidW(PERSON, &person);
    const Descriptor d(sddl);
    const std::string said = zemro::why_descriptor_untrusted(d.sd, person, folder, "it");
    LocalFree(person);
    return said;
}

const std::wstring OTHER_SID = OTHER;
// How a reason names the other account: Wine knows no such account, so by its SID.
const std::string OTHER_NAMED = "the account " + zemro::utf8_from_utf16(OTHER);

TEST(FileTrustWindows, OwnersAndAllowEntriesDecide) {
    const std::wstring me = PERSON;
    struct Case {
        const char* what;
        std::wstring sddl;
        bool folder;
        std::string why;
    };
    // clang-format off
    const Case cases[] = {
        {"the person's own", L"O:" + me + L"D:(A;;FA;;;" + me + L")(A;;FA;;;SY)", false, ""},
        {"the administrators', read by users", L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)", false, ""},
        {"SYSTEM's", L"O:SYD:(A;;FA;;;SY)", false, ""},
        {"TrustedInstaller's", L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:(A;;0x1200a9;;;WD)", false, ""},
        {"another account's", L"O:" + OTHER_SID + L"D:(A;;0x1200a9;;;WD)", false, "it belongs to " + OTHER_NAMED + ", not to you or the administrator."},
        {"no access list", L"O:BA", false, "every account may change it."},
        {"users may write it", L"O:BAD:(A;;FA;;;BA)(A;;0x120116;;;BU)", false, "every account may change it."},
        {"everyone has full control", L"O:BAD:(A;;GA;;;WD)", false, "every account may change it."},
        {"another account may append", L"O:BAD:(A;;FA;;;BA)(A;;0x4;;;" + OTHER_SID + L")", false, OTHER_NAMED + " may change it."},
        {"another account may remove it", L"O:BAD:(A;;0x10000;;;" + OTHER_SID + L")", false, OTHER_NAMED + " may change it."},
        {"another account may change its access", L"O:BAD:(A;;WD;;;" + OTHER_SID + L")", false, OTHER_NAMED + " may change it."},
        {"another account may take it over", L"O:BAD:(A;;WO;;;" + OTHER_SID + L")", false, OTHER_NAMED + " may change it."},
        // What is only handed on to new entries, or denied, or given to the owner, counts for nothing.
        {"an entry for new files only", L"O:BAD:(A;OICIIO;FA;;;BU)(A;;FA;;;BA)", false, ""},
        {"the owner's rights", L"O:BAD:(A;;FA;;;OW)(A;OICIIO;FA;;;CO)", false, ""},
        {"a denial first", L"O:BAD:(D;;FA;;;BU)(A;;FA;;;BU)", false, "every account may change it."},
        // A folder: adding to it is like a sticky folder, removing from it is not.
        {"users may add to a folder", L"O:BAD:(A;;FA;;;BA)(A;;0x1200af;;;BU)", true, ""},
        {"users may remove from a folder", L"O:BAD:(A;;FA;;;BA)(A;;0x1200e9;;;BU)", true, "every account may change it."},
        {"a folder another account owns", L"O:" + OTHER_SID + L"D:(A;;FA;;;BA)", true, "it belongs to " + OTHER_NAMED + ", not to you or the administrator."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(why(c.sddl, c.folder), c.why);
    }
}

// The real files of the prefix, whose access Wine makes from their mode: the person's own file
// is trusted until every account may write it.
TEST(FileTrustWindows, RealFilesOfTheRunsPrefix) {
    const fs::path dir = zemro::test::fresh_test_dir("zemro-trust");
    const fs::path file = dir / "update-config.js";
    std::ofstream(file) << "ZEMRO_UPDATE_URL = \"https://updates.example/latest.json\";\n";
    EXPECT_EQ(zemro::why_untrusted(file), "");
    EXPECT_TRUE(zemro::belongs_to_the_person(file));

    const Descriptor everyone(L"D:(A;;FA;;;WD)");
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(everyone.sd, &present, &dacl, &defaulted);
    std::wstring name = file.wstring();
    ASSERT_EQ(SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, dacl, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(zemro::why_untrusted(file), "every account may change it.");
    EXPECT_EQ(zemro::why_untrusted(dir / "missing.js").rfind("it cannot be looked at: ", 0), 0u);
    fs::remove_all(dir);
}

}  // namespace
