#pragma once

// Test helpers around tests/fixtures: a stand-in print server (also usable as
// a forwarding proxy, or in front of a real IPP printer), a throw-away
// certificate authority and a real IPP printer, all on loopback only.
//
//   auto dir = testsupport::TempDir::make();
//   auto certs = testsupport::makeTestCertificates(dir->path());
//   auto server = testsupport::PrintServer::start({
//       {"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
//       {"/printers", {{"status", 200}, {"body", "[]"}}},
//   }, &*certs);
//   ASSERT_TRUE(server) << server.error().message();
//   // ... the client asks server->origin() + "/servers" with
//   // SSL_CERT_FILE=certs->caFile ...
//   auto seen = server->requests();  // what arrived, in order
//
// The routes table is the JSON object that tests/fixtures/print_server.py
// documents at its top: per path a status, a body ("body", "body_hex" or
// "json"), headers, "gzip", "delay", or a behaviour ("redirect",
// "redirect_loop", "stall_body", "close", "huge"); "*" matches any other
// path; "post": true answers POSTs from the route too; {{PORT}} and
// {{ORIGIN}} in texts stand for the server's own port and
// "http(s)://127.0.0.1:PORT".

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/errors/error.hpp"
#include "tests/support/temp_dir.hpp"

namespace testsupport {

// The files written by tests/fixtures/test_ca.sh.
struct TestCertificates {
  std::string caFile;    // the CA certificate: trust it with SSL_CERT_FILE
  std::string certFile;  // server certificate for localhost and 127.0.0.1
  std::string keyFile;   // its private key
};

// Makes a new CA and server certificate in `directory` (about 0.1 s).
errors::Result<TestCertificates> makeTestCertificates(const std::string& directory);

// A slow print service, to watch a client's progress: every reply from the
// routes table waits apiDelaySeconds first (on top of a route's own
// "delay"), every IPP request ippDelaySeconds before it is forwarded to the
// printer (print_server.py's --api-delay and --ipp-delay).
struct ServerSlowness {
  double apiDelaySeconds = 0;
  double ippDelaySeconds = 0;
};

// One request as the server saw it (see --log in print_server.py).
struct SeenRequest {
  std::string method;
  std::string target;  // as sent: "/servers", or "http://host:port/servers" through a proxy
  std::string path;    // without query; "" for CONNECT
  std::string host;    // the Host header
  std::string userAgent;
  std::string acceptEncoding;
  std::string cookie;  // the Cookie header
  std::string authorizationScheme;  // the Authorization header's first word ("Local", "Basic"), or ""
  std::vector<std::string> headerNames;  // every request header, in the order sent
  int clientPort = 0;  // the client's source port: the same port, the same connection
};

// A running print_server.py on 127.0.0.1. The destructor kills it and waits
// for it. Movable, not copyable.
class PrintServer {
 public:
  // Starts a server with this routes table, over HTTPS with `tls`'s
  // certificate when it is given, else over HTTP; returns once it listens
  // (or fails after 20 s without a port). offerHTTP2 (HTTPS only): the
  // handshake also offers HTTP/2, which the server cannot speak, so only a
  // client that stays on HTTP/1.1 gets replies.
  static errors::Result<PrintServer> start(const nlohmann::json& routes,
                                           const TestCertificates* tls = nullptr,
                                           bool offerHTTP2 = false, const ServerSlowness& slowness = {});
  // The same, and the server also serves its printers over IPP as the real
  // print service does: an IPP request to "/printers/NAME" is forwarded to
  // the printer at `ippPrinterURI` (e.g. IPPPrinter::uri()) with its
  // printer-uri rewritten to that URI, and the printer's reply comes back
  // unchanged.
  static errors::Result<PrintServer> startForwardingIPP(const nlohmann::json& routes,
                                                        const std::string& ippPrinterURI,
                                                        const TestCertificates* tls = nullptr,
                                                        const ServerSlowness& slowness = {});
  PrintServer(PrintServer&& other) noexcept;
  PrintServer& operator=(PrintServer&&) = delete;
  PrintServer(const PrintServer&) = delete;
  ~PrintServer();

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Replaces the routes from the server's next request on (its routes file
  // renamed over), as a print service that changes between two runs does.
  errors::Status setRoutes(const nlohmann::json& routes) const;
  // The file in which the server logs each request (one JSON object a line).
  std::filesystem::path requestLog() const { return dir_.path() / "requests.jsonl"; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  std::string origin() const;
  // The same with "localhost" as host (the certificate is valid for both).
  std::string localhostOrigin() const;
  // Every request received so far, in arrival order. A request is logged
  // before its reply is sent, so all that the client saw answered are here.
  std::vector<SeenRequest> requests() const;

 private:
  static errors::Result<PrintServer> launch(const nlohmann::json& routes, const TestCertificates* tls,
                                            bool offerHTTP2, const std::string& ippPrinterURI,
                                            const ServerSlowness& slowness);
  PrintServer(TempDir dir, int pid, int port, bool tls)
      : dir_(std::move(dir)), pid_(pid), port_(port), tls_(tls) {}
  TempDir dir_;
  int pid_;
  int port_;
  bool tls_;
};

// A real IPP Everywhere printer: ippeveprinter, with the private D-Bus system
// bus and avahi-daemon it needs, run by tests/fixtures/ipp_printer.sh in a
// mount namespace of its own. Needs root. The destructor stops all of it and
// waits; should the test process die instead, the script notices that its
// standard input (a pipe from here) closed and stops by itself. Movable, not
// copyable.
class IPPPrinter {
 public:
  // Starts the printer with this make and model (what a PPD made from it
  // names) and returns once it answers IPP requests, or fails with the
  // script's diagnostics after 30 s. `formats`, when given, are the document
  // formats it takes (comma-separated MIME types, ippeveprinter -f); `name`,
  // when given, the name it announces.
  static errors::Result<IPPPrinter> start(const std::string& make, const std::string& model,
                                          const std::string& formats = "", const std::string& name = "");
  IPPPrinter(IPPPrinter&& other) noexcept;
  IPPPrinter& operator=(IPPPrinter&&) = delete;
  IPPPrinter(const IPPPrinter&) = delete;
  ~IPPPrinter();

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // "ipp://127.0.0.1:PORT/ipp/print", the one printer-uri it answers for.
  std::string uri() const;

 private:
  IPPPrinter(int pid, int stdinFd, int port) : pid_(pid), stdinFd_(stdinFd), port_(port) {}
  int pid_;
  int stdinFd_;
  int port_;
};

// A small IPP printer (tests/fixtures/hostile_ipp_printer.py) on 127.0.0.1
// that announces the printer-make-and-model the test chooses, byte for byte
// (quotes and line breaks too, as a hostile printer may), and takes the
// document formats given (comma-separated MIME types; default PDF and PWG
// raster). The destructor kills it and waits. Movable, not copyable.
class HostileIPPPrinter {
 public:
  static errors::Result<HostileIPPPrinter> start(const std::string& makeAndModel, const std::string& formats = "");
  HostileIPPPrinter(HostileIPPPrinter&& other) noexcept;
  HostileIPPPrinter& operator=(HostileIPPPrinter&&) = delete;
  HostileIPPPrinter(const HostileIPPPrinter&) = delete;
  ~HostileIPPPrinter();

  int port() const { return port_; }
  // "ipp://127.0.0.1:PORT/ipp/print" (it answers at any path).
  std::string uri() const;

 private:
  HostileIPPPrinter(int pid, int port) : pid_(pid), port_(port) {}
  int pid_;
  int port_;
};

// For as long as the object lives, `caFile` is the system's certificate
// store: it is mounted over the bundle that Debian's libcurl reads, in the
// test's own mount namespace (scripts/with-private-tmp), so the machine keeps
// its own. Root's side takes no SSL_CERT_FILE from its caller and trusts that
// store alone.
class SystemTrustStore {
 public:
  static errors::Result<std::unique_ptr<SystemTrustStore>> replaceWith(const std::string& caFile);
  ~SystemTrustStore();
  SystemTrustStore(const SystemTrustStore&) = delete;
  SystemTrustStore& operator=(const SystemTrustStore&) = delete;

 private:
  SystemTrustStore() = default;
};

// Sets an environment variable for the lifetime of the object and restores
// its earlier value (or its absence) afterwards. nullptr unsets it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool hadValue_;
  std::string oldValue_;
};

}  // namespace testsupport
