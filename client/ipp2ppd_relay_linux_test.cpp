// The PPD step's trust in an ipps:// printer: the real ipp2ppd helper, run
// as the client runs it (as root: as a user of its own, with split groups),
// has driverless ask a real IPP printer (ippeveprinter) behind the stand-in
// print server over HTTPS, with one certificate or another, and the tests'
// CA made trusted the way the fetch run's tests trust it.

#include <unistd.h>

#include <filesystem>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/ppd_generator.hpp"
#include "client/test_standins.hpp"
#include "support/process/process.hpp"
#include "tests/support/print_server_fixture.hpp"
#include "tests/support/trusted_ca.hpp"

namespace client {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

const std::string helper = VANTROSA_BINARY_DIR "/bin/ipp2ppd";
const std::string printerModel = "Relay Check 7";

struct Ran {
  errors::Result<process::Exit> exit = errors::fail("not run");
  std::string ppd;
  std::string err;
};

// One printer, and three print servers in front of it that differ only in
// their certificate.
class SecurePrinter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;  // each test skips
    dir_ = new testsupport::TempDir(client::testing::everyoneWrites);
    const auto base = dir_->path();

    auto trusted = testsupport::makeTestCertificates((base / "trusted").string());
    auto unknown = testsupport::makeTestCertificates((base / "unknown").string());
    ASSERT_TRUE(trusted && unknown);
    trustedCA_ = new std::string(trusted->caFile);
    // Self-signed, for a name that is not the printer's.
    testsupport::TestCertificates selfSigned{"", (base / "self.pem").string(), (base / "self.key").string()};
    process::Command openssl;
    openssl.argv = {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "2", "-subj", "/CN=printer.elsewhere.example", "-addext",
                    "subjectAltName=DNS:printer.elsewhere.example", "-keyout", selfSigned.keyFile, "-out",
                    selfSigned.certFile};
    openssl.out = process::Discard{};
    openssl.err = process::Discard{};
    const auto made = process::run(openssl);
    ASSERT_TRUE(made && made->success());

    auto printer = testsupport::IPPPrinter::start("Brindlex", printerModel);
    ASSERT_TRUE(printer) << printer.error().message();
    printer_ = new testsupport::IPPPrinter(std::move(*printer));
    const nlohmann::json routes = {{"*", {{"status", 404}}}};
    for (auto [slot, certificates] : {std::pair{&trustedServer_, &*trusted}, std::pair{&unknownCAServer_, &*unknown},
                                      std::pair{&selfSignedServer_, &selfSigned}}) {
      auto server = testsupport::PrintServer::startForwardingIPP(routes, printer_->uri(), certificates);
      ASSERT_TRUE(server) << server.error().message();
      *slot = new testsupport::PrintServer(std::move(*server));
    }
    // Run as root, the step runs as a user of its own, who must reach the
    // helper wherever the build is.
    helperCopy_ = new std::string((base / "ipp2ppd").string());
    std::filesystem::copy_file(helper, *helperCopy_);
    std::filesystem::permissions(*helperCopy_, std::filesystem::perms::owner_all |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_read |
                                                   std::filesystem::perms::others_exec);
  }

  static void TearDownTestSuite() {
    for (auto* server : {trustedServer_, unknownCAServer_, selfSignedServer_}) delete server;
    delete printer_;
    delete helperCopy_;
    delete trustedCA_;
    delete dir_;
  }

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the printer (ippeveprinter in its own namespace) needs root";
    ASSERT_NE(trustedServer_, nullptr);
    auto trust = testsupport::TrustedCA::trust(*trustedCA_);
    ASSERT_TRUE(trust) << trust.error().message();
    trust_.emplace(std::move(*trust));
  }

  // The helper as root's install run starts it: through toolCommand, so
  // that it runs as the step's own user in glibc's secure mode, where
  // SSL_CERT_FILE must still choose the trust store.
  static Ran runHelper(const std::string& uri) {
    Ran ran;
    process::Command command;
    command.argv = toolCommand(*helperCopy_, {uri, ""});
    command.out = process::captureInto(ran.ppd);
    command.err = process::captureInto(ran.err);
    command.timeout = std::chrono::seconds(60);
    ran.exit = process::run(command);
    return ran;
  }

  static bool askedForThePrinter(const testsupport::PrintServer& server) {
    for (const auto& request : server.requests()) {
      if (request.method == "POST" && request.path == "/printers/Lab") return true;
    }
    return false;
  }

  static inline testsupport::TempDir* dir_ = nullptr;
  static inline std::string* trustedCA_ = nullptr;
  static inline std::string* helperCopy_ = nullptr;
  static inline testsupport::IPPPrinter* printer_ = nullptr;
  static inline testsupport::PrintServer* trustedServer_ = nullptr;
  static inline testsupport::PrintServer* unknownCAServer_ = nullptr;
  static inline testsupport::PrintServer* selfSignedServer_ = nullptr;
  std::optional<testsupport::TrustedCA> trust_;
};

// A PPD that driverless wrote for the printer.
void expectThePrintersPPD(const Ran& ran) {
  ASSERT_TRUE(ran.exit.has_value()) << ran.exit.error().message();
  EXPECT_TRUE(ran.exit->success()) << ran.exit->describe() << ": " << ran.err;
  EXPECT_THAT(ran.ppd, StartsWith("*PPD-Adobe"));
  EXPECT_THAT(ran.ppd, HasSubstr(printerModel));
}

// Refused before driverless ran: a non-zero status, the reason on standard
// error, no PPD.
void expectUntrusted(const Ran& ran) {
  ASSERT_TRUE(ran.exit.has_value()) << ran.exit.error().message();
  EXPECT_TRUE(ran.exit->exited);
  EXPECT_NE(ran.exit->code, 0);
  EXPECT_THAT(ran.err, HasSubstr("the printer's certificate is not trusted: "));
  EXPECT_THAT(ran.ppd, IsEmpty());
}

TEST_F(SecurePrinter, DescribesThePrinterOnlyWhenTheTrustStoreAcceptsItsCertificateForItsHost) {
  struct Case {
    std::string name;
    testsupport::PrintServer* server;
    std::string host;
    bool trusted;
  };
  const Case cases[] = {
      {"the tests' CA, trusted as the fetch run trusts it", trustedServer_, "127.0.0.1", true},
      {"the same certificate, by the host name it names", trustedServer_, "localhost", true},
      {"a self-signed certificate for another name", selfSignedServer_, "127.0.0.1", false},
      {"a certificate for the printer's name from an unknown CA", unknownCAServer_, "127.0.0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string uri = "ipps://" + c.host + ":" + std::to_string(c.server->port()) + "/printers/Lab";
    const Ran ran = runHelper(uri);
    if (c.trusted) {
      expectThePrintersPPD(ran);
      EXPECT_TRUE(askedForThePrinter(*c.server));
    } else {
      expectUntrusted(ran);
      EXPECT_FALSE(askedForThePrinter(*c.server)) << "driverless must not run";
    }
  }
}

TEST_F(SecurePrinter, RefusesTheSameCertificateOnceItsCAIsNotInTheStore) {
  // Without the tests' CA in the store, the very certificate that was
  // accepted above is refused: only the store decides.
  trust_.reset();
  testsupport::ScopedEnv store("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt");
  expectUntrusted(runHelper("ipps://127.0.0.1:" + std::to_string(trustedServer_->port()) + "/printers/Lab"));
}

TEST_F(SecurePrinter, DescribesAPlainIPPPrinterAsBefore) {
  expectThePrintersPPD(runHelper(printer_->uri()));
}

}  // namespace
}  // namespace client
