// The test HTTPS servers as a Windows test program sees them under Wine. It starts none: the
// fixture, run by CTest on the build machine, made the certificates and started every server, and
// Wine shows their folder through drive Z:.
#include "https_test_server.h"

#include "https_test_server_parts.h"

// winsock2.h goes before windows.h, and windows.h before the others.
#include <winsock2.h>

#include <windows.h>

#include <wincrypt.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace zemro::test {

namespace {

bool under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// scripts/windows-test.sh names the prefix it made for the run; a test run by hand in the
// person's own Wine prefix (~/.wine) must not leave the test CA trusted there.
bool in_the_runs_own_prefix() {
    const char* made = std::getenv("ZEMRO_TEST_WINE_PREFIX");
    const char* used = std::getenv("WINEPREFIX");
    return made && used && *made && std::string_view(made) == used;
}

// The certificate of the PEM file `path` in DER form.
std::vector<BYTE> read_der(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DWORD size = 0;
    if (pem.empty() ||
        !CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr))
        throw std::runtime_error("cannot read the test CA " + path.string());
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                         der.data(), &size, nullptr, nullptr);
    der.resize(size);
    return der;
}

}  // namespace

const TestCerts& detail::own_test_certs() {
    throw std::runtime_error("the Windows tests need the HTTPS test fixture: run them with ctest "
                             "(make windows-test)");
}

void trust_test_ca() {
    // Adding a root certificate changes what the whole account trusts, and on Windows itself
    // asks the person first. Only under Wine is it done, where `make windows-test` runs in a
    // prefix of its own, made for the run and removed after it, so nothing else ever trusts the
    // test CA. The machine's own trust store is never touched.
    static std::once_flag once;
    std::call_once(once, [] {
        if (!under_wine())
            throw std::runtime_error("the test CA is trusted only under Wine, in the test run's "
                                     "own prefix; on Windows trust it by hand to run these tests");
        if (!in_the_runs_own_prefix())
            throw std::runtime_error("the test CA is trusted only in the Wine prefix that "
                                     "scripts/windows-test.sh makes for the run");
        const std::vector<BYTE> der = read_der(test_certs().ca);
        HCERTSTORE root =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
        if (!root) throw std::runtime_error("cannot open the root certificate store");
        const BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(),
                                                            static_cast<DWORD>(der.size()),
                                                            CERT_STORE_ADD_USE_EXISTING, nullptr);
        CertCloseStore(root, 0);
        if (!added) throw std::runtime_error("cannot add the test CA to the root store");
    });
}

ClosedPort::ClosedPort() {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) throw std::runtime_error("no Windows sockets");
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    const bool bound = s != INVALID_SOCKET &&
                       bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (!bound) {
        if (s != INVALID_SOCKET) closesocket(s);
        WSACleanup();
        throw std::runtime_error("cannot bind a socket on 127.0.0.1");
    }
    socket_ = static_cast<std::intptr_t>(s);
    port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() {
    closesocket(static_cast<SOCKET>(socket_));
    WSACleanup();
}

HttpsServer::HttpsServer(Cert cert, fs::path root, int accept_delay_ms) {
    const fs::path fixture = detail::fixture_folder();
    const std::string name =
        std::string(detail::cert_name(cert)) + "-" + std::to_string(accept_delay_ms);
    if (fixture.empty() || !root.empty())
        throw std::runtime_error("a Windows test cannot start an HTTPS server of its own");
    std::ifstream port_file(fixture / name / "port");
    if (!(port_file >> port_))
        throw std::runtime_error("the HTTPS test fixture started no server " + name +
                                 ": name it among the fixture's servers");
    log_ = fixture / name / "requests.log";
    folder_ = fixture / "www";
}

// The fixture stops its servers.
void HttpsServer::stop_own() {}

}  // namespace zemro::test
