#pragma once
// A certificate authority made at test time, and server certificates it signs.
//
//     auto ca = TestCertificateAuthority::create();
//     ServerCertificate server = ca.issue_server_certificate({"studio.youtube.com"}, {"127.0.0.1"});
//     ca.write_certificate_pem(dir + "/ca.pem");              // for clients that trust files (libcurl CAINFO)
//     server.spki_sha256_base64;                              // for chromium's SPKI allow-list
//
// Keys are ECDSA P-256 (fast to make); certificates use SHA-256 and are valid from an hour ago for
// 30 days. Nothing here is meant for anything but tests.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace vorlenta::testing {

struct ServerCertificate {
    QByteArray certificate_pem;  // the server certificate alone
    QByteArray chain_pem;        // the server certificate followed by the CA's
    QByteArray private_key_pem;  // PKCS#8, unencrypted
    // Base64 of the SHA-256 of the certificate's SubjectPublicKeyInfo (DER).
    QString spki_sha256_base64;
    QStringList dns_names;
    QStringList ip_addresses;

    // Writes <dir>/<base>.crt (the chain) and <dir>/<base>.key; throws std::runtime_error.
    void write_pem_files(const QString& dir, const QString& base = QStringLiteral("server")) const;
};

class TestCertificateAuthority {
public:
    // Throws std::runtime_error when OpenSSL fails.
    static TestCertificateAuthority create(const QString& common_name = QStringLiteral("Vorlenta Test CA"));
    ~TestCertificateAuthority();
    TestCertificateAuthority(TestCertificateAuthority&&) noexcept;
    TestCertificateAuthority& operator=(TestCertificateAuthority&&) noexcept;

    // A certificate for the names and addresses (subjectAltName), for TLS servers.
    ServerCertificate issue_server_certificate(const QStringList& dns_names, const QStringList& ip_addresses = {}) const;

    QByteArray certificate_pem() const;
    QByteArray private_key_pem() const;
    QString spki_sha256_base64() const;
    // Writes the CA certificate in PEM; throws std::runtime_error.
    void write_certificate_pem(const QString& path) const;

private:
    TestCertificateAuthority();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Base64 of the SHA-256 of a PEM certificate's SubjectPublicKeyInfo.
QString spki_sha256_base64_of_pem(const QByteArray& certificate_pem);

}  // namespace vorlenta::testing
