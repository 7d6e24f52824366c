#pragma once
// Certificates for the TLS tests, made with openssl by make_certificates.py beside this
// file, once per test process, into a folder removed when the process ends:
//
//   const testsupport::TestCertificates& certificates = testsupport::testCertificates();
//   ASSERT_TRUE(certificates.made());
//   certificates.caFile();                                  // the authority, for client.ini's caFile
//   certificates.pair(ServerCertificate::Expired).key;      // what a server serves
//
// Every certificate but WrongName is for 127.0.0.1 and localhost.
#include "support/TempDir.h"

#include <filesystem>
#include <string>

namespace testsupport {

enum class ServerCertificate {
    Good,            // from the authority of caFile()
    Expired,         // from that authority, valid only in 2020
    WrongName,       // from that authority, for ftp.wrong-name.example
    OtherAuthority,  // from an authority the client does not know
};

// "good", "expired", "wrong_name", "other_authority": names for test cases.
std::string serverCertificateName(ServerCertificate certificate);

struct CertificatePair {
    std::filesystem::path certificate;  // PEM
    std::filesystem::path key;          // PEM, without a passphrase
};

class TestCertificates {
public:
    TestCertificates();
    bool made() const { return made_; }
    std::filesystem::path caFile() const { return dir_.path() / "ca.pem"; }
    CertificatePair pair(ServerCertificate certificate) const;

private:
    TempDir dir_;
    bool made_ = false;
};

const TestCertificates& testCertificates();

} // namespace testsupport
