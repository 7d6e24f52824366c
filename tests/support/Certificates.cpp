/*
 * Names the server certificate kinds and finds the certificate files that make_certificates.py
 * writes into one temporary folder per process. pair() turns a kind's name into its file stem by
 * replacing underscores with hyphens.
 */
#include "support/Certificates.h"

#include "support/LocalServer.h"

namespace testsupport {

std::string serverCertificateName(ServerCertificate certificate)
{
    switch (certificate) {
    case ServerCertificate::Good: return "good";
    case ServerCertificate::Expired: return "expired";
    case ServerCertificate::WrongName: return "wrong_name";
    case ServerCertificate::OtherAuthority: return "other_authority";
    }
    return {};
}

TestCertificates::TestCertificates()
{
    // The folder path is the script's one argument; made_ is true only when the script exits with
    // 0.
    made_ = runScript("make_certificates.py", {serverPath(dir_.path())}) == 0;
}

CertificatePair TestCertificates::pair(ServerCertificate certificate) const
{
    std::string stem = serverCertificateName(certificate);
    // Example: "wrong_name" becomes wrong-name.pem and wrong-name.key.
    for (char& c : stem)
        if (c == '_') c = '-';
    return {dir_.path() / (stem + ".pem"), dir_.path() / (stem + ".key")};
}

const TestCertificates& testCertificates()
{
    // A function-local static, so the script runs once, on the first call.
    static const TestCertificates certificates;
    return certificates;
}

} // namespace testsupport
