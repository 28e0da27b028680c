// ipp2ppd DEVICE_URI [""]
//
// Describes an IPP printer as a PPD, the way the client calls its IPP-to-PPD
// tool: the device URI (ipp:// or ipps://), then an empty argument. On
// success the PPD is on standard output and the status is 0; on failure the
// status is not 0 and standard error says why. driverless (of cups-filters)
// asks the printer for its attributes over IPP and writes the PPD; its
// status is this program's.
//
// driverless accepts whatever certificate an ipps:// printer presents: a
// self-signed one for another name as well as one from an unknown
// authority. libcups 2.4 (GnuTLS) leaves the decision to its caller
// (httpCredentialsGetTrust), and driverless never asks, so no client.conf
// setting (ValidateCerts, AllowAnyRoot, TrustOnFirstUse, AllowExpiredCerts,
// system-wide or in ~/.cups) and no CUPS_* variable changes that; measured
// with cups 2.4.2 and cups-filters 1.28.17. For an ipps:// printer this
// program therefore opens the TLS connection itself, checked as the fetch
// run checks its server (TLSRelay), and driverless talks plain IPP to the
// relay on loopback. A certificate the store does not accept for the host
// ends the run before driverless starts.
//
// A root install run starts this program as a user of its own with a real
// group apart from its effective one, so that the kernel marks it, and the
// driverless it executes, as not dumpable (see ppdStepCommand). Nothing here
// changes its ids, which keeps that for driverless too. In that secure mode
// glibc keeps SSL_CERT_FILE and SSL_CERT_DIR in the environment (only
// OpenSSL's own lookups ignore them), and the relay reads them with getenv
// as the fetch run does, so they still choose the trust store.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "client/tls_relay_linux.hpp"
#include "support/errors/error.hpp"
#include "support/handoff/queue.hpp"
#include "support/process/process.hpp"

namespace {

constexpr std::string_view plainScheme = "ipp://";
constexpr std::string_view secureScheme = "ipps://";

constexpr int usageStatus = 2;
constexpr int failureStatus = 1;
constexpr int notFoundStatus = 127;

int fail(int status, std::string_view message) {
  fmt::print(stderr, "ipp2ppd: {}\n", message);
  return status;
}

// The "host:port" of an ipps:// address, with IPP's port when it names none.
// Only an authority that CUPS and libcurl read alike is taken: no user
// information ("@" makes CUPS read everything before it as such), no query
// or fragment marks, no spaces or control characters.
errors::Result<std::string> verifiableAuthority(std::string_view authority) {
  const bool plain = !authority.empty() && std::ranges::all_of(authority, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f && c != '@' && c != '?' && c != '#' && c != '\\';
  });
  if (!plain) return errors::fail(fmt::format("not a printer address whose certificate can be checked: {}", authority));
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  const bool hasPort = colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  std::string result(authority);
  if (!hasPort) result += fmt::format(":{}", handoff::ippPort);
  return result;
}

// Runs driverless on `uri` with this program's standard streams, and gives
// its status (a shell's 128 + N for a signal).
int runDriverless(const std::string& driverless, const std::string& uri) {
  process::Command command;
  command.argv = {driverless, uri};
  const auto exit = process::run(command);
  if (!exit) return fail(failureStatus, exit.error().message());
  return exit->exited ? exit->code : 128 + exit->signal;
}

}  // namespace

int main(int argc, char** argv) {
  process::handleTerminationSignals();
  if (argc < 2 || argc > 3) {
    fmt::print(stderr, "usage: ipp2ppd DEVICE_URI [\"\"]\n");
    return usageStatus;
  }
  const std::string uri = argv[1];
  // Only printer addresses: driverless reads other first arguments as its
  // own sub-commands.
  const bool secure = uri.starts_with(secureScheme) && uri.size() > secureScheme.size();
  if (!secure && !(uri.starts_with(plainScheme) && uri.size() > plainScheme.size())) {
    return fail(usageStatus, fmt::format("not an ipp:// or ipps:// printer address: {}", uri));
  }
  const auto driverless = process::lookPath("driverless", process::searchPath());
  if (!driverless) return fail(notFoundStatus, "driverless (cups-filters) is not installed or not on PATH");
  if (!secure) return runDriverless(*driverless, uri);

  const std::string_view rest = std::string_view(uri).substr(secureScheme.size());
  const std::size_t slash = rest.find('/');
  const std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  const auto authority = verifiableAuthority(rest.substr(0, slash));
  if (!authority) return fail(usageStatus, authority.error().message());
  // The relay stays up until driverless has ended, and stops with it.
  const auto relay = client::TLSRelay::start(*authority);
  if (!relay) return fail(failureStatus, relay.error().message());
  return runDriverless(*driverless, fmt::format("ipp://127.0.0.1:{}{}", (*relay)->port(), path));
}
