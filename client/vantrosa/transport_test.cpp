/*
 * Runs Transport against local print servers and checks both what the caller gets back and what
 * each server recorded. The fixture clears the proxy settings and holds one Transport, so requests
 * within a test share its connection cache. Tests describe the replies as JSON routes, start a
 * server, call get and then compare the reply with server.requests(). The TLS tests add
 * certificates from two authorities, one trusted and one not. The proxy tests use such a server as
 * the proxy, so that a body or a request count tells which way a request went.
 */
#include "client/vantrosa/transport.hpp"

#include <sys/resource.h>

#include <chrono>

#include <gtest/gtest.h>

#include "tests/support/print_server_fixture.hpp"
#include "tests/support/trusted_ca.hpp"

namespace vantrosa {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testsupport::PrintServer;
using testsupport::ScopedEnv;

constexpr auto userAgentText = "vantrosa-test-client/1";

// Every test runs with the proxy variables cleared, so that the machine's
// own settings cannot change where requests go.
class TransportTest : public ::testing::Test {
 protected:
  // These six are the names that proxyEnvironmentFromProcess reads. Transport reads them again for
  // each hop, so a test can set one after the fixture is built and the next get obeys it.
  ScopedEnv httpUpper_{"HTTP_PROXY", nullptr};
  ScopedEnv httpLower_{"http_proxy", nullptr};
  ScopedEnv httpsUpper_{"HTTPS_PROXY", nullptr};
  ScopedEnv httpsLower_{"https_proxy", nullptr};
  ScopedEnv noUpper_{"NO_PROXY", nullptr};
  ScopedEnv noLower_{"no_proxy", nullptr};
  // false leaves the choice of HTTP version to libcurl; the HTTP/1.1 test builds a Transport of
  // its own.
  Transport transport_{false};

  static PrintServer startServer(const json& routes, const testsupport::TestCertificates* tls = nullptr) {
    // Throws because the ASSERT macros work only in functions that return void, and this one
    // returns the server.
    auto server = PrintServer::start(routes, tls);
    if (!server) throw std::runtime_error(server.error().message());
    return std::move(*server);
  }

  errors::Result<Reply> get(const std::string& url, std::chrono::milliseconds timeout = 10s) {
    return transport_.get(url, userAgentText, timeout);
  }
};

// A status other than 200 is a Reply and not an error, even 404, but its body is dropped while it
// arrives.
TEST_F(TransportTest, ReturnsTheWholeBodyOf200AndTheStatusOfOtherReplies) {
  const std::string big = "[" + std::string(3'000'000, ' ') + "]";
  auto server = startServer({
      {"/ok", {{"body", "hello"}}},
      {"/huge", {{"behavior", "huge"}, {"size", 3'000'000}, {"body", "[]"}}},
      {"/created", {{"status", 201}, {"body", "not for the caller"}}},
      {"/empty", {{"status", 204}}},
  });

  auto ok = get(server.origin() + "/ok");
  ASSERT_TRUE(ok.has_value()) << ok.error().message();
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "hello");

  // 3,000,000 bytes is below the 64 MiB limit on room made from Content-Length, so a single
  // reserve covers the whole body.
  auto huge = get(server.origin() + "/huge");
  ASSERT_TRUE(huge.has_value()) << huge.error().message();
  EXPECT_EQ(huge->body.size(), 3'000'000u);
  // Sized once from Content-Length, not grown by doubling as it arrived.
  EXPECT_LT(huge->body.capacity(), huge->body.size() + 4096);

  for (const auto& [path, status] : {std::pair{"/created", 201}, {"/empty", 204}, {"/missing", 404}}) {
    SCOPED_TRACE(path);
    auto reply = get(server.origin() + path);
    ASSERT_TRUE(reply.has_value()) << reply.error().message();
    EXPECT_EQ(reply->status, status);
    EXPECT_EQ(reply->body, "");
  }
}

// The body of an error reply or a redirect is read to its end and dropped:
// a long one must not end up in memory.
TEST_F(TransportTest, DropsLongBodiesOfErrorRepliesAndRedirectsAsTheyArrive) {
  // 200 MiB, well above the 32 MiB of growth allowed below, so that a kept body stands out from
  // ordinary allocations.
  constexpr long long bodySize = 200LL << 20;
  auto server = startServer({
      {"/missing", {{"behavior", "huge"}, {"status", 404}, {"size", bodySize}}},
      {"/moved", {{"behavior", "redirect"}, {"status", 302}, {"location", "/final"}, {"size", bodySize}}},
      {"/final", {{"body", "arrived"}}},
  });
  struct Case {
    const char* path;
    long status;
    const char* body;
  };
  // "/moved" carries its long body on the redirect itself: that body is dropped, while the short
  // one of "/final" is kept.
  const Case cases[] = {{"/missing", 404, ""}, {"/moved", 200, "arrived"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // ru_maxrss is a peak that does not fall again, so the difference shows how far this request
    // raised it, even if the memory was freed before the second reading.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    auto reply = get(server.origin() + c.path, 60s);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);

    ASSERT_TRUE(reply.has_value()) << reply.error().message();
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body, c.body);
    // Peak resident size, in KiB: a kept body would add its 200 MiB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32L << 10);
  }
}

TEST_F(TransportTest, SendsTheUserAgentAndNoCookies) {
  // The cookie's path "/" covers "/b" too, so a client that stored cookies would send it with the
  // second request.
  auto server = startServer({
      {"/a", {{"body", "1"}, {"headers", {{"Set-Cookie", "session=abc; Path=/"}}}}},
      {"/b", {{"body", "2"}}},
  });
  ASSERT_TRUE(get(server.origin() + "/a").has_value());
  ASSERT_TRUE(get(server.origin() + "/b").has_value());

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& request : seen) {
    // Accept is missing from the list below because send removes libcurl's default one. A new
    // header in send has to be added here as well.
    EXPECT_EQ(request.userAgent, userAgentText);
    // Nothing beyond what every request carries and the User-Agent.
    EXPECT_EQ(request.headerNames, (std::vector<std::string>{"Host", "User-Agent", "Accept-Encoding"}));
    EXPECT_EQ(request.cookie, "");
  }
}

// Both halves are needed: the request must offer gzip, and the caller must get the 10,000 plain
// characters back.
TEST_F(TransportTest, UndoesCompression) {
  const std::string text(10'000, 'x');
  auto server = startServer({{"/z", {{"body", text}, {"gzip", true}}}});
  auto reply = get(server.origin() + "/z");
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_EQ(reply->body, text);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_NE(server.requests()[0].acceptEncoding.find("gzip"), std::string::npos);
}

// An equal client port means the same TCP connection, as a new one would come from another port.
// This also shows that the reset of the handle before each request leaves the connection cache
// alone.
TEST_F(TransportTest, ReusesTheConnectionForTheSameServer) {
  auto server = startServer({{"*", {{"body", "[]"}}}});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(get(server.origin() + "/servers").has_value());
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].clientPort, seen[0].clientPort);
  EXPECT_EQ(seen[2].clientPort, seen[0].clientPort);
}

TEST_F(TransportTest, FollowsRedirectsUpToTheNinth) {
  json routes = {{"/final", {{"body", "arrived"}}}};
  // Builds the chain /hop1 to /hop9, then /final: nine redirects from /hop1, ten from /hop0. Odd
  // hops answer 302 and even ones 308, and /hop0 adds 301.
  for (int i = 1; i <= 9; ++i) {
    const std::string next = i == 9 ? "/final" : "/hop" + std::to_string(i + 1);
    routes["/hop" + std::to_string(i)] = {{"behavior", "redirect"}, {"location", next}, {"status", i % 2 ? 302 : 308}};
  }
  routes["/hop0"] = {{"behavior", "redirect"}, {"location", "/hop1"}, {"status", 301}};
  auto server = startServer(routes);

  auto nine = get(server.origin() + "/hop1");
  ASSERT_TRUE(nine.has_value()) << nine.error().message();
  EXPECT_EQ(nine->status, 200);
  EXPECT_EQ(nine->body, "arrived");

  // Following /hop9 to /final would be the tenth redirect. The counter reaches 10 before that
  // request is sent, and the error names the address that was not fetched.
  auto ten = get(server.origin() + "/hop0");
  ASSERT_FALSE(ten.has_value());
  EXPECT_EQ(ten.error().message(), "Get \"" + server.origin() + "/final\": stopped after 10 redirects");
}

TEST_F(TransportTest, GivesUpOnARedirectLoop) {
  auto server = startServer({{"/loop", {{"behavior", "redirect_loop"}}}});
  auto reply = get(server.origin() + "/loop");
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().message(), "Get \"" + server.origin() + "/loop\": stopped after 10 redirects");
  // The tenth reply ends the chain, so there is no eleventh request.
  EXPECT_EQ(server.requests().size(), 10u);
}

TEST_F(TransportTest, AnAbsoluteRedirectReachesTheOtherServer) {
  // Started first because its origin goes into the redirect of the other server.
  auto target = startServer({{"/printers", {{"body", "[]"}}}});
  auto first = startServer({{"/printers", {{"behavior", "redirect"}, {"location", target.origin() + "/printers"}}}});
  auto reply = get(first.origin() + "/printers");
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_EQ(reply->body, "[]");
  EXPECT_EQ(target.requests().size(), 1u);
}

TEST_F(TransportTest, TimeoutCoversAStalledBody) {
  auto server = startServer({{"/servers", {{"behavior", "stall_body"}, {"body", R"({"servers": []})"}}}});
  // A steady clock, so that a change of the system time cannot distort the measured wait.
  const auto start = std::chrono::steady_clock::now();
  auto reply = get(server.origin() + "/servers", 1s);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(reply.has_value());
  EXPECT_TRUE(reply.error().message().starts_with("Get \"" + server.origin() + "/servers\": "))
      << reply.error().message();
  EXPECT_NE(reply.error().message().find("timed out"), std::string::npos) << reply.error().message();
  // The lower bound leaves 100 ms for timer rounding and shows that the call really waited. The
  // upper one is wide for slow machines, yet below the 10 s default of the fixture's get.
  EXPECT_GE(elapsed, 900ms);
  EXPECT_LT(elapsed, 8s);
}

TEST_F(TransportTest, TimeoutCoversAllRedirectsTogether) {
  // Each hop waits 0.4 s: no single one reaches the limit, together they do.
  json routes;
  // Five waits make 2 s in all. With a limit of 1 s, two hops use about 0.8 s and the third is
  // left with about 0.2 s, less than its own wait.
  for (int i = 0; i < 5; ++i) {
    routes["/slow" + std::to_string(i)] = {
        {"behavior", "redirect"}, {"location", "/slow" + std::to_string(i + 1)}, {"delay", 0.4}};
  }
  routes["/slow5"] = {{"body", "late"}};
  auto server = startServer(routes);
  auto reply = get(server.origin() + "/slow0", 1s);
  ASSERT_FALSE(reply.has_value());
  // The limit may strike inside libcurl or between two hops in Transport::get. The wording
  // differs, but both messages contain "timed out".
  EXPECT_NE(reply.error().message().find("timed out"), std::string::npos) << reply.error().message();
}

// No reply header arrives, so the status stays 0 and get reports libcurl's own text after the URL.
TEST_F(TransportTest, AClosedConnectionIsAnError) {
  auto server = startServer({{"/servers", {{"behavior", "close"}}}});
  auto reply = get(server.origin() + "/servers");
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().message(), "Get \"" + server.origin() + "/servers\": Empty reply from server");
}

TEST_F(TransportTest, RefusedConnectionAndUnusableURLsAreErrors) {
  std::string closedPortURL;
  {
    // The server lives only in this block. Once it is gone, its port is known but nobody listens
    // there.
    auto server = startServer({});
    closedPortURL = server.origin() + "/servers";
  }
  auto refused = get(closedPortURL);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message().starts_with("Get \"" + closedPortURL + "\": ")) << refused.error().message();

  // Fails in URL::parse because the port is not a number, before libcurl is involved, hence the
  // prefix "parse" and not "Get".
  auto unusable = get("https://H:port/servers");
  ASSERT_FALSE(unusable.has_value());
  EXPECT_TRUE(unusable.error().message().starts_with("parse \"https://H:port/servers\": "));

  // This URL does parse. The request is refused because send allows libcurl only http and https,
  // so the error has the "Get" form.
  auto otherScheme = get("ftp://127.0.0.1:1/servers");
  ASSERT_FALSE(otherScheme.has_value());
  EXPECT_TRUE(otherScheme.error().message().starts_with("Get \"ftp://127.0.0.1:1/servers\": "));
}

// The certificates are made once for the whole suite and shared through static members. trusted_
// and other_ come from separate authorities; a test decides which one its server presents.
class TransportTLSTest : public TransportTest {
 protected:
  static void SetUpTestSuite() {
    auto dir = testsupport::TempDir::make();
    ASSERT_TRUE(dir.has_value()) << dir.error().message();
    // A pointer, so that TearDownTestSuite decides when the directory goes. It stays null if
    // making the directory failed, and deleting null does nothing.
    dir_ = new testsupport::TempDir(std::move(*dir));
    auto trusted = testsupport::makeTestCertificates(dir_->path() + "/trusted");
    auto other = testsupport::makeTestCertificates(dir_->path() + "/other");
    ASSERT_TRUE(trusted.has_value()) << trusted.error().message();
    ASSERT_TRUE(other.has_value()) << other.error().message();
    trusted_ = *trusted;
    other_ = *other;
  }
  static void TearDownTestSuite() { delete dir_; }

  static inline testsupport::TempDir* dir_ = nullptr;
  static inline testsupport::TestCertificates trusted_;
  static inline testsupport::TestCertificates other_;
};

TEST_F(TransportTLSTest, VerifiesTheServerAgainstTheTrustedCA) {
  // Held in a local until the end of the test, so that it outlives the requests that depend on it.
  const auto trust = testsupport::TrustedCA::trust(trusted_.caFile);
  ASSERT_TRUE(trust) << trust.error().message();
  auto server = startServer({{"/servers", {{"body", "{}"}}}}, &trusted_);
  // send also checks that the certificate fits the host, so it has to be valid under both origins.
  for (const std::string& origin : {server.origin(), server.localhostOrigin()}) {
    SCOPED_TRACE(origin);
    auto reply = get(origin + "/servers");
    ASSERT_TRUE(reply.has_value()) << reply.error().message();
    EXPECT_EQ(reply->body, "{}");
  }
}

TEST_F(TransportTLSTest, RejectsACertificateFromAnUntrustedCA) {
  const auto trust = testsupport::TrustedCA::trust(trusted_.caFile);
  ASSERT_TRUE(trust) << trust.error().message();
  // Only the certificate differs from the test above, so the failure must come from the issuer.
  auto server = startServer({{"/servers", {{"body", "{}"}}}}, &other_);
  auto reply = get(server.origin() + "/servers");
  ASSERT_FALSE(reply.has_value());
  EXPECT_NE(reply.error().message().find("SSL certificate problem"), std::string::npos)
      << reply.error().message();
  // The handshake fails before any HTTP is sent, so the server has seen no request.
  EXPECT_TRUE(server.requests().empty());
}

// The server offers HTTP/2 but speaks only HTTP/1.1: a transport that takes
// the offer gets no reply.
TEST_F(TransportTLSTest, HTTP11OnlyTransportDeclinesHTTP2) {
  const auto trust = testsupport::TrustedCA::trust(trusted_.caFile);
  ASSERT_TRUE(trust) << trust.error().message();
  // Started directly, since startServer has no parameter for the HTTP/2 offer.
  auto started = PrintServer::start({{"*", {{"body", "ok"}}}}, &trusted_, /*offerHTTP2=*/true);
  ASSERT_TRUE(started.has_value()) << started.error().message();
  const PrintServer& server = *started;

  Transport http11(true);
  for (int i = 0; i < 2; ++i) {
    auto reply = http11.get(server.origin() + "/printers", userAgentText, 10s);
    ASSERT_TRUE(reply.has_value()) << reply.error().message();
    EXPECT_EQ(reply->body, "ok");
  }
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].clientPort, seen[0].clientPort) << "the connection was not reused";

  // The counterproof: if the server did not really offer HTTP/2, the checks above would pass
  // without the flag having any effect.
  EXPECT_FALSE(get(server.origin() + "/printers").has_value()) << "the default transport should take HTTP/2";
}

// The proxy stand-in answers from its own routes for any host it is asked
// for, so "printsrv.test" never needs to resolve and nothing leaves loopback.
TEST_F(TransportTest, SendsOtherHostsThroughTheProxyOfEitherSpelling) {
  auto proxy = startServer({{"/servers", {{"body", "via proxy"}}}});
  for (const char* variable : {"HTTP_PROXY", "http_proxy"}) {
    SCOPED_TRACE(variable);
    // Scoped to one pass of the loop, so just one spelling is set at a time.
    ScopedEnv setting(variable, proxy.origin().c_str());
    auto reply = get("http://printsrv.test:9163/servers");
    ASSERT_TRUE(reply.has_value()) << reply.error().message();
    EXPECT_EQ(reply->body, "via proxy");
  }
  const auto seen = proxy.requests();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& request : seen) {
    // A request to an HTTP proxy carries the full URL instead of the path alone, which proves that
    // the server was used as a proxy.
    EXPECT_EQ(request.target, "http://printsrv.test:9163/servers");
    EXPECT_EQ(request.userAgent, userAgentText);
  }
}

TEST_F(TransportTest, SendsHTTPSThroughTheHTTPSProxy) {
  auto proxy = startServer({});
  auto unused = startServer({});
  // Both variables are set, to different servers, so a choice by the wrong scheme would show up in
  // the log of `unused`.
  ScopedEnv tlsSetting("HTTPS_PROXY", proxy.origin().c_str());
  ScopedEnv plainSetting("HTTP_PROXY", unused.origin().c_str());
  // The stand-in refuses tunnels: what matters is that it was asked.
  auto reply = get("https://printsrv.test:9164/servers");
  ASSERT_FALSE(reply.has_value());
  const auto seen = proxy.requests();
  ASSERT_EQ(seen.size(), 1u);
  // CONNECT asks the proxy for a tunnel by host and port. Its refusal comes before TLS begins, so
  // this test needs no certificates.
  EXPECT_EQ(seen[0].method, "CONNECT");
  EXPECT_EQ(seen[0].target, "printsrv.test:9164");
  EXPECT_TRUE(unused.requests().empty());
}

TEST_F(TransportTest, LoopbackBypassesTheProxy) {
  // Answers every path, so a request that went to it by mistake would succeed and give itself away
  // by its body.
  auto proxy = startServer({{"*", {{"body", "via proxy"}}}});
  auto server = startServer({{"/servers", {{"body", "direct"}}}});
  ScopedEnv setting("HTTP_PROXY", proxy.origin().c_str());
  for (const std::string& origin : {server.origin(), server.localhostOrigin()}) {
    SCOPED_TRACE(origin);
    auto reply = get(origin + "/servers");
    ASSERT_TRUE(reply.has_value()) << reply.error().message();
    EXPECT_EQ(reply->body, "direct");
  }
  EXPECT_TRUE(proxy.requests().empty());
}

// The proxy choice is the client's own: libcurl's NO_PROXY rules, which
// differ from it, must not undo it. Each entry below lets libcurl go direct
// to a host that the client's rule sends through the proxy (and that does
// not resolve, so going direct would fail).
TEST_F(TransportTest, NoProxyIsReadByTheClientsRuleAlone) {
  auto proxy = startServer({{"/servers", {{"body", "via proxy"}}}});
  ScopedEnv setting("HTTP_PROXY", proxy.origin().c_str());
  struct Case {
    const char* variable;
    const char* value;
  };
  const Case cases[] = {
      {"NO_PROXY", ".printsrv.test"},  // libcurl: the domain itself too; here only its subdomains
      {"no_proxy", ".printsrv.test"},
      {"NO_PROXY", "printsrv.test:8080"},  // libcurl ignores the port; here it must match
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    ScopedEnv exception(c.variable, c.value);
    auto reply = get("http://printsrv.test:9163/servers");
    ASSERT_TRUE(reply.has_value()) << reply.error().message();
    EXPECT_EQ(reply->body, "via proxy");
  }
  // One request for each case: no entry let a request go around the proxy.
  EXPECT_EQ(proxy.requests().size(), std::size(cases));
}

TEST_F(TransportTest, EachRedirectHopChoosesItsOwnProxy) {
  auto proxy = startServer({{"/printers", {{"body", "via proxy"}}}});
  // The first hop goes to a loopback server and so runs direct, although HTTP_PROXY is set. Its
  // redirect names another host, and that hop goes through the proxy. A choice made once for the
  // whole chain would send the second hop direct too, to a name that does not resolve.
  auto server = startServer({{"/printers", {{"behavior", "redirect"}, {"location", "http://printsrv.test:9163/printers"}}}});
  ScopedEnv setting("HTTP_PROXY", proxy.origin().c_str());
  auto reply = get(server.origin() + "/printers");
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_EQ(reply->body, "via proxy");
  EXPECT_EQ(server.requests().size(), 1u);
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, "http://printsrv.test:9163/printers");
}

}  // namespace
}  // namespace vantrosa
