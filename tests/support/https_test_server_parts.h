// What the platform's half of https_test_server gives the shared half.
#pragma once

#include "https_test_server.h"

namespace zemro::test::detail {

// The folder the fixture started the program's shared server in; empty outside ctest.
std::filesystem::path fixture_folder();

// Certificates this process makes for itself when no fixture made them.
const TestCerts& own_test_certs();

// The file name, without extension, of the certificate and key of `cert` (make_certs.sh).
const char* cert_name(HttpsServer::Cert cert);

}  // namespace zemro::test::detail
