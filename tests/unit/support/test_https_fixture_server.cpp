// The HTTPS fixture server and the test certificate authority, through a real TLS client that
// verifies the chain and the host name.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/https_fixture_server.h"
#include "tests/support/test_ca.h"

namespace vorlenta::testing {
namespace {

using ::testing::HasSubstr;

// The defaults are also the answer for a failed attempt: if the connection or the handshake fails,
// verified stays false and text stays empty, so callers need no separate error path.
struct Reply {
    bool verified = false;
    QByteArray text;  // the whole HTTP response
};

// One GET over TLS to the server, as `host` (SNI, Host header and the name checked in the chain).
Reply https_get(const HttpsFixtureServer& server, const QString& host, const QByteArray& target) {
    Reply reply;
    // A new context has no trusted roots, which makes the authority added below the sole anchor a
    // chain can end at.
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    const QByteArray ca = server.certificate_authority().certificate_pem();
    // The memory BIO reads straight from the bytes of ca without copying them, so ca has to live
    // until BIO_free.
    BIO* bio = BIO_new_mem_buf(ca.constData(), static_cast<int>(ca.size()));
    X509* ca_cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // The store takes its own reference to the certificate, so the X509_free that follows gives up
    // just the local one.
    X509_STORE_add_cert(SSL_CTX_get_cert_store(context), ca_cert);
    X509_free(ca_cert);
    // With SSL_VERIFY_PEER a client handshake aborts on a bad chain or name. SSL_connect then does
    // not return 1 and no request is sent.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Whatever host says, the connection goes to the loopback address at the server's port. The
    // name matters for SNI, the certificate check and the Host header, so no DNS lookup takes
    // place.
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        SSL* ssl = SSL_new(context);
        // SSL_set_fd leaves the descriptor with the caller: SSL_free does not close it, hence the
        // separate close at the end.
        SSL_set_fd(ssl, fd);
        const QByteArray name = host.toUtf8();
        // SNI carries DNS names, not literal IP addresses, so the extension is left out for
        // 127.0.0.1.
        if (host != QLatin1String("127.0.0.1")) SSL_set_tlsext_host_name(ssl, name.constData());
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        // An address is matched against the certificate's IP entries and a name against its DNS
        // entries, which are separate checks in OpenSSL. Either has to be set before SSL_connect,
        // because verification runs inside the handshake.
        if (host == QLatin1String("127.0.0.1"))
            X509_VERIFY_PARAM_set1_ip_asc(param, "127.0.0.1");
        else
            X509_VERIFY_PARAM_set1_host(param, name.constData(), 0);
        if (SSL_connect(ssl) == 1) {
            reply.verified = SSL_get_verify_result(ssl) == X509_V_OK;
            // The target goes out exactly as given, so /../secret.txt reaches the server without
            // the clean-up a browser or URL class would do. Connection: close asks the server to
            // end the stream, which is what ends the read loop below.
            const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + name + "\r\nConnection: close\r\n\r\n";
            SSL_write(ssl, request.constData(), static_cast<int>(request.size()));
            char buffer[4096];
            for (int n; (n = SSL_read(ssl, buffer, sizeof buffer)) > 0;) reply.text.append(buffer, n);
        }
        // A failed handshake leaves entries in the thread's OpenSSL error queue; they are dropped
        // here so that a later connection does not pick them up.
        ERR_clear_error();
        SSL_free(ssl);
    }
    ::close(fd);
    SSL_CTX_free(context);
    return reply;
}

// Gives each test its own page folder and running server. The served root is the site subfolder,
// so secret.txt lies next to it, one level above what may be served.
class HttpsFixtureServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pages_.isValid());
        // QFile::open does not create folders, so site must exist before the first write into it.
        QDir(pages_.path()).mkpath("site");
        // The server fills in the placeholder when it serves the page: once the state step is two,
        // the body reads step=two.
        write("site/index.html", "<title>root</title>step={{state:step}}");
        write("site/data.json", "{\"a\":1}");
        write("secret.txt", "outside the folder");
        FixtureServerOptions options;
        options.root_dir = QDir(pages_.path()).filePath("site");
        options.host_names = {"studio.youtube.com", "accounts.google.com"};
        server_ = std::make_unique<HttpsFixtureServer>(options);
        server_->start();
    }
    void write(const QString& name, const QByteArray& content) {
        QFile file(QDir(pages_.path()).filePath(name));
        // A failed assertion leaves just this helper, but it counts as a fatal failure of SetUp,
        // so googletest skips the test body.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Declared before the server and so destroyed after it: the folder outlives the server that
    // reads from it.
    QTemporaryDir pages_;
    std::unique_ptr<HttpsFixtureServer> server_;
};

TEST_F(HttpsFixtureServerTest, ServesFilesUnderEveryNameWithAVerifiedCertificate) {
    struct Case {
        const char* host;
        const char* target;
        const char* status;
        const char* body;
    };
    const Case cases[] = {
        {"studio.youtube.com", "/", "200 OK", "<title>root</title>step="},
        {"accounts.google.com", "/data.json", "200 OK", "{\"a\":1}"},
        {"127.0.0.1", "/data.json", "200 OK", "{\"a\":1}"},
        {"studio.youtube.com", "/missing.html", "404", "Not found"},
        {"studio.youtube.com", "/../secret.txt", "404", "Not found"},
        {"studio.youtube.com", "/%2e%2e/secret.txt", "404", "Not found"},
        {"studio.youtube.com", "/favicon.ico", "204", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + c.target);
        Reply reply = https_get(*server_, c.host, c.target);
        EXPECT_TRUE(reply.verified);
        // A 404 entry matches on the code alone, while 200 OK includes the reason phrase.
        EXPECT_THAT(reply.text.toStdString(), HasSubstr(std::string("HTTP/1.1 ") + c.status));
        EXPECT_THAT(reply.text.toStdString(), HasSubstr(c.body));
        // Checked on each reply, so a path that climbs out of the root fails here even if the
        // status looked right.
        EXPECT_THAT(reply.text.toStdString(), ::testing::Not(HasSubstr("outside the folder")));
    }
    // A name the certificate does not carry fails verification.
    EXPECT_FALSE(https_get(*server_, "unknown.example", "/").verified);
    // Requests are counted by path across host names: /data.json was asked for once as
    // accounts.google.com and once as 127.0.0.1.
    EXPECT_EQ(server_->request_count("/data.json"), 2);
    EXPECT_EQ(server_->requests().front().host, "studio.youtube.com");
}

TEST_F(HttpsFixtureServerTest, ScenarioStateRoutesAndRules) {
    server_->set_state("step", "two");
    EXPECT_THAT(https_get(*server_, "studio.youtube.com", "/").text.toStdString(), HasSubstr("step=two"));
    EXPECT_THAT(https_get(*server_, "studio.youtube.com", "/__fixture/state").text.toStdString(),
                HasSubstr("{\"step\":\"two\"}"));
    // The handler sees the decoded query value: q=x%20y arrives as x y, and a missing q falls back
    // to none.
    server_->route("/api", [](const FixtureRequest& request) {
        return FixtureResponse::json("{\"q\":\"" + request.query_value("q").value_or("none").toUtf8() + "\"}");
    });
    // Same path, but bound to one host name. The request as accounts.google.com gets this answer,
    // while studio.youtube.com still reaches the general route above.
    server_->route("/api", [](const FixtureRequest&) { return FixtureResponse::json("{\"only\":\"accounts\"}"); },
                   "accounts.google.com");
    EXPECT_THAT(https_get(*server_, "studio.youtube.com", "/api?q=x%20y").text.toStdString(), HasSubstr("{\"q\":\"x y\"}"));
    EXPECT_THAT(https_get(*server_, "accounts.google.com", "/api").text.toStdString(), HasSubstr("only"));
    // Both rules use the same %1, so a single arg call fills in the port twice. The rules follow
    // the order of host_names in the options.
    EXPECT_EQ(server_->host_resolver_rules(),
              QStringLiteral("MAP studio.youtube.com 127.0.0.1:%1, MAP accounts.google.com 127.0.0.1:%1").arg(server_->port()));
    // A URL with a host name carries no port because the resolver rules map the name to the
    // loopback port; without a name the URL has to spell out address and port.
    EXPECT_EQ(server_->url("/a", "studio.youtube.com"), "https://studio.youtube.com/a");
    EXPECT_EQ(server_->url("/a"), QStringLiteral("https://127.0.0.1:%1/a").arg(server_->port()));
}

TEST(TestCertificateAuthority, IssuesCertificatesForNamesAndAddresses) {
    auto ca = TestCertificateAuthority::create();
    ServerCertificate certificate = ca.issue_server_certificate({"api.example.test"}, {"127.0.0.1"});
    // TLS expects the server's own certificate first in a chain file, with the issuer after it.
    EXPECT_TRUE(certificate.chain_pem.startsWith(certificate.certificate_pem));
    EXPECT_TRUE(certificate.chain_pem.endsWith(ca.certificate_pem()));
    // The fingerprint covers the public key, and recomputing it from the PEM must give the same
    // text. Decoded from Base64 it is 32 bytes, the size of a SHA-256 digest.
    EXPECT_EQ(certificate.spki_sha256_base64, spki_sha256_base64_of_pem(certificate.certificate_pem));
    EXPECT_EQ(QByteArray::fromBase64(certificate.spki_sha256_base64.toLatin1()).size(), 32);
    // The server certificate has a key of its own and does not reuse the authority's.
    EXPECT_NE(certificate.spki_sha256_base64, ca.spki_sha256_base64());
    QTemporaryDir dir;
    certificate.write_pem_files(dir.path(), "api");
    ca.write_certificate_pem(QDir(dir.path()).filePath("ca.pem"));
    for (const char* name : {"api.crt", "api.key", "ca.pem"}) EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(name))) << name;
    // A certificate with neither a name nor an address could match no host, so issuing one is
    // refused.
    EXPECT_THROW(ca.issue_server_certificate({}, {}), std::runtime_error);
}

}  // namespace
}  // namespace vorlenta::testing
