// Starting a program on Windows: a UTF-16 command line quoted the way the C runtime splits it
// again, an environment block with the changes applied, and output to files.
#include "run_program.h"

#include "platform_text.h"

#include <windows.h>

#include <process.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// One argument as the C runtime reads it back: quoted when it is empty or holds blanks or
// quotes, with the backslashes before a quote (and before the closing quote) doubled.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// This process's environment with `env` applied, sorted by name as Windows keeps it.
std::wstring environment_block(const std::map<std::string, std::optional<std::string>>& env) {
    std::vector<std::wstring> entries;
    const auto changed = [&env](const std::wstring& name) {
        return std::any_of(env.begin(), env.end(), [&name](const auto& change) {
            return _wcsicmp(zemro::utf16_from_utf8(change.first).c_str(), name.c_str()) == 0;
        });
    };
    wchar_t* const current = GetEnvironmentStringsW();
    for (const wchar_t* e = current; *e; e += std::wcslen(e) + 1) {
        const std::wstring entry = e;
        // Names start after the first character: "=C:=C:\x" is the current folder of drive C.
        if (!changed(entry.substr(0, entry.find(L'=', 1)))) entries.push_back(entry);
    }
    FreeEnvironmentStringsW(current);
    for (const auto& [name, value] : env)
        if (value)
            entries.push_back(zemro::utf16_from_utf8(name) + L"=" + zemro::utf16_from_utf8(*value));
    std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    });
    std::wstring block;
    for (const std::wstring& entry : entries) block += entry + L'\0';
    return block + L'\0';
}

// A file the child inherits as one of its standard handles.
HANDLE inheritable(const fs::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path.string() + " for a program's output");
    return h;
}

std::string with_lf(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

}  // namespace

Started start_program(const fs::path& exe, const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env,
                      const fs::path& cwd) {
    std::wstring command = quoted(exe.wstring());
    for (const std::string& arg : args) command += L" " + quoted(zemro::utf16_from_utf8(arg));
    std::wstring block = environment_block(env);

    // Output goes to files rather than pipes, so a chatty program can never block on us.
    // Named for this process and a count, so that programs started side by side keep apart.
    static std::atomic<unsigned> count{0};
    const fs::path stem = fs::temp_directory_path() / ("zemro-run-" + std::to_string(::_getpid()) +
                                                       "-" + std::to_string(count++));
    Started started;
    started.out_path = fs::path(stem) += ".out";
    started.err_path = fs::path(stem) += ".err";
    HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = inheritable(started.out_path, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritable(started.err_path, GENERIC_WRITE, CREATE_ALWAYS);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // Wine, on a busy machine, now and then fails to start a program with an internal error
    // (1359) that a second try a moment later does not meet; no other failure is tried again.
    bool created = false;
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) Sleep(200);
        created = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE,
                                 CREATE_UNICODE_ENVIRONMENT, block.data(),
                                 cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
        error = GetLastError();
        if (created || error != ERROR_INTERNAL_ERROR) break;
    }
    for (HANDLE h : {in, out, err}) CloseHandle(h);
    if (!created)
        throw std::runtime_error("cannot start " + exe.string() + ": Windows error " +
                                 std::to_string(error));
    CloseHandle(process.hThread);
    started.pid = static_cast<int>(process.dwProcessId);
    started.process = process.hProcess;
    return started;
}

void interrupt(const Started&) {
    throw std::logic_error(
        "interrupt() is not available on Windows: a console program gets Ctrl+C only from a "
        "console it shares, which these tests do not set up.");
}

bool ended_within(Started& started, std::chrono::milliseconds limit) {
    if (started.wait_status) return true;
    if (WaitForSingleObject(started.process, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    GetExitCodeProcess(started.process, &code);
    started.wait_status = static_cast<int>(code);
    return true;
}

Finished finish(Started& started) {
    if (!started.wait_status) ended_within(started, std::chrono::milliseconds(INFINITE));
    CloseHandle(started.process);
    started.process = nullptr;
    Finished f;
    // An exit code in the range of NTSTATUS errors (0xC0000005 and the like) is a crash.
    const auto code = static_cast<DWORD>(*started.wait_status);
    f.status = code >= 0xC0000000u ? -1 : static_cast<int>(code);
    f.out = with_lf(read_file(started.out_path));
    f.err = with_lf(read_file(started.err_path));
    fs::remove(started.out_path);
    fs::remove(started.err_path);
    return f;
}
