#include "client/tls_relay_linux.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

#include <curl/curl.h>
#include <fmt/format.h>

#include "client/vantrosa/curl_global.hpp"
#include "client/vantrosa/platform.hpp"
#include "support/fileio/fileio.hpp"

namespace client {
namespace {

// A printer answers a connection within seconds; the PPD step's own time
// limit bounds the whole run anyway.
constexpr long connectTimeoutSeconds = 30;
constexpr int sendTimeoutMilliseconds = 30000;
// driverless opens one connection, and another after an error; a process
// that is not the tool gains nothing here but should not hold the relay.
constexpr std::size_t maxConnections = 8;

struct CurlCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

// libcurl's sockets would be inherited by the tool, which must reach the
// printer only through the relay.
curl_socket_t openCloseOnExecSocket(void*, curlsocktype, curl_sockaddr* address) {
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// A TLS connection to `authority` that the system's trust store accepts for
// its host, as the fetch run's requests are checked: peer and host name
// verified, the same trust store, no proxy (the tool asks the printer
// directly too) and no ALPN, so the server speaks the HTTP/1.1 the tool
// sends.
errors::Result<CurlHandle> connectVerified(const std::string& authority) {
  vantrosa::ensureCurlGlobalInit();
  CurlHandle handle(curl_easy_init());
  if (!handle) return errors::fail("curl_easy_init failed");
  CURL* h = handle.get();
  const std::string url = "https://" + authority + "/";
  char reason[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSL_ENABLE_ALPN, 0L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, openCloseOnExecSocket);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);
  vantrosa::useSystemTrustStore(h);
  const CURLcode result = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  if (result == CURLE_OK) return handle;
  const std::string why = *reason != '\0' ? reason : curl_easy_strerror(result);
  if (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE ||
      result == CURLE_SSL_ISSUER_ERROR) {
    return errors::fail(fmt::format("the printer's certificate is not trusted: {}", why));
  }
  return errors::fail(fmt::format("cannot open a TLS connection to the printer at {}: {}", authority, why));
}

curl_socket_t socketOf(CURL* handle) {
  curl_socket_t socket = CURL_SOCKET_BAD;
  curl_easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &socket);
  return socket;
}

bool sendAll(CURL* handle, const char* data, std::size_t size) {
  while (size > 0) {
    std::size_t sent = 0;
    const CURLcode result = curl_easy_send(handle, data, size, &sent);
    if (result == CURLE_AGAIN) {
      pollfd writable{socketOf(handle), POLLOUT, 0};
      if (::poll(&writable, 1, sendTimeoutMilliseconds) <= 0) return false;
      continue;
    }
    if (result != CURLE_OK) return false;
    data += sent;
    size -= sent;
  }
  return true;
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// One connection of the tool and its verified connection to the server.
struct Pair {
  fileio::UniqueFd local;
  CurlHandle remote;
  bool open = true;

  // The tool's bytes to the server.
  void forwardFromLocal() {
    char buffer[16384];
    const ssize_t got = ::read(local.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0 || !sendAll(remote.get(), buffer, static_cast<std::size_t>(got))) open = false;
  }

  // Everything the TLS layer has decrypted, to the tool: read until libcurl
  // has nothing more, so that no record waits in its buffers while the
  // socket stays quiet.
  void forwardFromRemote() {
    char buffer[16384];
    while (true) {
      std::size_t got = 0;
      const CURLcode result = curl_easy_recv(remote.get(), buffer, sizeof buffer, &got);
      if (result == CURLE_AGAIN) return;
      if (result != CURLE_OK || got == 0 || !writeAll(local.get(), buffer, got)) {
        open = false;
        return;
      }
    }
  }
};

}  // namespace

struct TLSRelay::State {
  std::string authority;
  fileio::UniqueFd listener;
  fileio::UniqueFd stopRead;
  fileio::UniqueFd stopWrite;
  CurlHandle verified;  // the first connection, checked before the tool starts
  int port = 0;
  std::thread worker;

  void serve() {
    std::vector<Pair> pairs;
    while (true) {
      std::vector<pollfd> polls = {{stopRead.get(), POLLIN, 0}, {listener.get(), POLLIN, 0}};
      for (const Pair& pair : pairs) {
        polls.push_back({pair.local.get(), POLLIN, 0});
        polls.push_back({socketOf(pair.remote.get()), POLLIN, 0});
      }
      if (::poll(polls.data(), polls.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (polls[0].revents != 0) return;
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (polls[2 + 2 * i].revents != 0) pairs[i].forwardFromLocal();
        if (pairs[i].open && polls[3 + 2 * i].revents != 0) pairs[i].forwardFromRemote();
      }
      std::erase_if(pairs, [](const Pair& pair) { return !pair.open; });
      if (polls[1].revents != 0) accept(pairs);
    }
  }

  void accept(std::vector<Pair>& pairs) {
    fileio::UniqueFd local(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!local || pairs.size() >= maxConnections) return;
    CurlHandle remote = std::move(verified);
    if (!remote) {
      // Each further connection is verified again: the server it reaches
      // may not be the one that answered first.
      auto connected = connectVerified(authority);
      if (!connected) return;  // the tool sees its connection closed
      remote = std::move(*connected);
    }
    pairs.push_back(Pair{std::move(local), std::move(remote)});
  }
};

TLSRelay::TLSRelay(std::unique_ptr<State> state) : state_(std::move(state)) {}

TLSRelay::~TLSRelay() {
  const char stop = 0;
  // One byte always fits the pipe, written only here; a destructor could
  // not report a failure anyway.
  (void)!::write(state_->stopWrite.get(), &stop, 1);
  state_->worker.join();
}

int TLSRelay::port() const { return state_->port; }

errors::Result<std::unique_ptr<TLSRelay>> TLSRelay::start(const std::string& authority) {
  auto verified = connectVerified(authority);
  if (!verified) return std::unexpected(std::move(verified.error()));

  auto state = std::make_unique<State>();
  state->authority = authority;
  state->verified = std::move(*verified);
  state->listener = fileio::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!state->listener) return errors::fail(errors::fromErrno("socket", errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(state->listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(state->listener.get(), static_cast<int>(maxConnections)) != 0 ||
      ::getsockname(state->listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return errors::fail(errors::fromErrno("listen", "127.0.0.1", errno));
  }
  state->port = ntohs(address.sin_port);
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) return errors::fail(errors::fromErrno("pipe", errno));
  state->stopRead = fileio::UniqueFd(stop[0]);
  state->stopWrite = fileio::UniqueFd(stop[1]);
  State* running = state.get();
  running->worker = std::thread([running] { running->serve(); });
  return std::unique_ptr<TLSRelay>(new TLSRelay(std::move(state)));
}

}  // namespace client
