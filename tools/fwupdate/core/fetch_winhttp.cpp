// `fetch` with WinHTTP, Windows' own HTTPS client: it verifies the server against the system's
// trust store and goes through the system's proxy settings, as Windows users expect. It runs
// synchronously: every call blocks until the answer, its data or a time-out.
#include "fetch.h"

#include "error_report.h"
#include "fetch_rules.h"
#include "platform_text.h"
#include "text_helpers.h"

#include <windows.h>

#include <shlwapi.h>
#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <memory>

namespace zemro::update {

namespace {

struct HandleCloser {
    void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
// A session, connection or request, closed on every path. Closing a request drops its
// connection, so a body cut at the limit is not read any further.
using Handle = std::unique_ptr<void, HandleCloser>;

// The certificate problems the status callback reports before the handshake is given up.
struct SecureFailure {
    DWORD flags = 0;
};

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context && info &&
        length >= sizeof(DWORD))
        reinterpret_cast<SecureFailure*>(context)->flags |= *static_cast<DWORD*>(info);
}

// What a refused certificate is called: as an error of its own, and as a flag of the status
// callback (Windows gives the flags, and ERROR_WINHTTP_SECURE_FAILURE for them all).
struct CertificateProblem {
    DWORD error, flag;
    const char* text;  // "%s" stands for the host
};
constexpr CertificateProblem CERTIFICATE_PROBLEMS[] = {
    {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID,
     "The server's certificate does not name the host %s."},
    {ERROR_WINHTTP_SECURE_INVALID_CA, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA,
     "The certificate of %s is not trusted: no trusted certificate authority issued it."},
    {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID,
     "The certificate of %s has expired or is not valid yet."},
    {ERROR_WINHTTP_SECURE_CERT_REVOKED, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED,
     "The certificate of %s has been revoked."},
    {ERROR_WINHTTP_SECURE_CERT_REV_FAILED, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED,
     "Whether the certificate of %s was revoked could not be checked."},
    {ERROR_WINHTTP_SECURE_INVALID_CERT, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT,
     "The certificate of %s is not valid."},
    // Wine gives this error for every refused certificate, and no flags, so the sentence names
    // both causes.
    {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR,
     "The secure connection to %s could not be set up: its certificate was refused or the TLS "
     "handshake failed."},
    {ERROR_WINHTTP_SECURE_FAILURE, 0, "The certificate of %s could not be verified."},
};

// A sentence for a certificate the handshake refused; empty for other errors.
std::string certificate_text(DWORD error, DWORD flags, const std::string& host) {
    for (const CertificateProblem& p : CERTIFICATE_PROBLEMS)
        if (error == p.error || (flags & p.flag) != 0) return printf_text(p.text, host.c_str());
    return {};
}

// WinHTTP's own description of `error`, as Windows words it; Wine has none for most errors, so
// the common ones have a sentence of ours to fall back on.
std::string error_text(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                       FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   GetModuleHandleW(L"winhttp.dll"), error, 0,
                                   reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0 && buffer) text = std::string(trim(utf8_from_utf16(std::wstring(buffer, n))));
    LocalFree(buffer);
    if (!text.empty()) return text.back() == '.' ? text : text + ".";
    switch (error) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "The server's name could not be resolved.";
        case ERROR_WINHTTP_CANNOT_CONNECT: return "Could not connect to the server.";
        case ERROR_WINHTTP_CONNECTION_ERROR: return "The connection to the server was reset.";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "The server's answer could not be read.";
        case ERROR_WINHTTP_INVALID_URL: return "The address is not valid.";
    }
    return printf_text("WinHTTP error %lu.", static_cast<unsigned long>(error));
}

// Fails with the text of WinHTTP's last error. `connecting` is true while the request goes out,
// which is when a time-out is one of connecting rather than of waiting for data.
[[noreturn]] void raise_last_error(bool connecting, std::chrono::milliseconds timeout,
                                   const SecureFailure& secure, const std::string& host) {
    const DWORD error = GetLastError();
    // Wine passes on the socket's own time-out error while data is awaited.
    if (error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT) {
        if (!connecting) raise_stalled(timeout);
        raise(printf_text("Timed out: connecting to the server took longer than %g seconds.",
                          std::chrono::duration<double>(timeout).count()));
    }
    if (std::string text = certificate_text(error, secure.flags, host); !text.empty()) raise(text);
    raise(error_text(error));
}

Handle open_session() {
    // The system's proxy settings, found automatically where Windows 8.1 and later offer it;
    // systems before it refuse that, and take the configured proxy instead.
    for (const DWORD access :
         {DWORD{WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY}, DWORD{WINHTTP_ACCESS_TYPE_DEFAULT_PROXY}}) {
        if (HINTERNET session = WinHttpOpen(utf16_from_utf8(FETCH_USER_AGENT).c_str(), access,
                                            WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0))
            return Handle(session);
    }
    raise("The HTTPS client could not be started: " + error_text(GetLastError()));
}

// The parts of an https address that a request needs. The user name and password of an address
// that names them are left out: they are never sent.
struct Target {
    std::wstring host;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTPS_PORT;
    std::wstring path;  // with the query
};

Target crack(const std::string& url) {
    // The scheme was checked in any case; WinHTTP knows it in lower case only.
    const std::wstring address = L"https://" + utf16_from_utf8(url.substr(8));
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
    if (!WinHttpCrackUrl(address.c_str(), 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTPS ||
        parts.dwHostNameLength == 0)
        raise("The address cannot be used: " + url);
    Target target;
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target.port = parts.nPort;
    target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo) target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.path.empty() || target.path[0] != L'/') target.path.insert(0, L"/");
    return target;
}

DWORD number_header(HINTERNET request, DWORD which) {
    DWORD value = 0, size = sizeof value;
    if (!WinHttpQueryHeaders(request, which | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &value, &size, WINHTTP_NO_HEADER_INDEX))
        return 0;
    return value;
}

// The header `which` as text, or nothing when the answer has none.
std::wstring text_header(HINTERNET request, DWORD which) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
        return {};
    value.resize(size / sizeof(wchar_t));
    return value;
}

// `location` taken relative to `base`, as a browser would: an absolute address stays as it is.
std::string resolve(const std::string& base, const std::wstring& location) {
    const std::wstring from = utf16_from_utf8(base);
    std::wstring joined(from.size() + location.size() + 1, L'\0');
    DWORD size = static_cast<DWORD>(joined.size());
    HRESULT rc = UrlCombineW(from.c_str(), location.c_str(), joined.data(), &size, 0);
    if (rc == E_POINTER) {  // too small: `size` now says how much is needed
        joined.resize(size + 1);
        size = static_cast<DWORD>(joined.size());
        rc = UrlCombineW(from.c_str(), location.c_str(), joined.data(), &size, 0);
    }
    if (rc != S_OK)
        raise("The server redirected to an address that cannot be used: " +
              utf8_from_utf16(location));
    joined.resize(size);
    return utf8_from_utf16(joined);
}

}  // namespace

std::string https_client_version() {
    // GetVersionEx answers what the program's manifest claims; ntdll tells the truth.
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    const auto get = reinterpret_cast<GetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    if (!get || get(&info) != 0) return "WinHTTP";
    return printf_text("WinHTTP (Windows %lu.%lu.%lu)", info.dwMajorVersion, info.dwMinorVersion,
                       info.dwBuildNumber);
}

std::vector<std::uint8_t> fetch(const std::string& url, std::chrono::milliseconds timeout,
                                std::size_t limit) {
    require_https(url);
    const Handle session = open_session();
    // Each step has the whole time-out: resolving, connecting, sending, and every wait for data.
    const int ms = static_cast<int>(std::clamp<long long>(timeout.count(), 1, INT_MAX));
    if (!WinHttpSetTimeouts(session.get(), ms, ms, ms, ms))
        raise("The HTTPS client could not be set up: " + error_text(GetLastError()));

    std::string address = url;
    for (int hop = 0;; ++hop) {
        const Target target = crack(address);
        const std::string host = utf8_from_utf16(target.host);
        const Handle connection(WinHttpConnect(session.get(), target.host.c_str(), target.port, 0));
        if (!connection) raise(error_text(GetLastError()));
        const Handle request(WinHttpOpenRequest(connection.get(), L"GET", target.path.c_str(),
                                                nullptr, WINHTTP_NO_REFERER,
                                                WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
        if (!request) raise(error_text(GetLastError()));
        HINTERNET r = request.get();

        // No redirect is followed by WinHTTP, so that each is checked here before anything is
        // asked of it; no cookies are kept between hops and no one's credentials are offered.
        // No connection outlives its request either: one left with an unread body (a redirect's,
        // an error's, or the rest past the limit) would otherwise go back to the process's pool,
        // and Wine hands such a one to the next request.
        DWORD disable = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES |
                        WINHTTP_DISABLE_AUTHENTICATION | WINHTTP_DISABLE_KEEP_ALIVE;
        DWORD no_logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
        // The wait for the answer's headers has a time-out of its own, 90 seconds unless set.
        DWORD wait = static_cast<DWORD>(ms);
        if (!WinHttpSetOption(r, WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof disable) ||
            !WinHttpSetOption(r, WINHTTP_OPTION_AUTOLOGON_POLICY, &no_logon, sizeof no_logon) ||
            !WinHttpSetOption(r, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait, sizeof wait))
            raise("The HTTPS client could not be set up: " + error_text(GetLastError()));
        SecureFailure secure;
        WinHttpSetStatusCallback(r, on_status, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);

        const std::wstring accept = L"Accept: " + utf16_from_utf8(FETCH_ACCEPT);
        if (!WinHttpSendRequest(r, accept.c_str(), static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA,
                                0, 0, reinterpret_cast<DWORD_PTR>(&secure)))
            raise_last_error(true, timeout, secure, host);
        if (!WinHttpReceiveResponse(r, nullptr)) raise_last_error(false, timeout, secure, host);

        const DWORD status = number_header(r, WINHTTP_QUERY_STATUS_CODE);
        if (status >= 300 && status < 400) {
            const std::wstring location = text_header(r, WINHTTP_QUERY_LOCATION);
            if (!location.empty()) {
                const std::string next = resolve(address, location);
                check_redirect(next, hop);
                address = next;
                continue;
            }
        }
        if (status < 200 || status >= 300) raise_status(status);

        std::vector<std::uint8_t> body;
        // Held in one block from the start when the server announces the length.
        const std::wstring announced = text_header(r, WINHTTP_QUERY_CONTENT_LENGTH);
        if (!announced.empty())
            body.reserve(static_cast<std::size_t>(std::min<unsigned long long>(
                std::wcstoull(announced.c_str(), nullptr, 10), limit)));
        // Read up to the limit and no further: the rest is never asked for.
        std::vector<std::uint8_t> chunk(65536);
        while (body.size() < limit) {
            const DWORD want = static_cast<DWORD>(std::min(chunk.size(), limit - body.size()));
            DWORD got = 0;
            if (!WinHttpReadData(r, chunk.data(), want, &got))
                raise_last_error(false, timeout, secure, host);
            if (got == 0) break;
            body.insert(body.end(), chunk.begin(), chunk.begin() + got);
        }
        return body;
    }
}

}  // namespace zemro::update
