#include "client/vantrosa/client.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "tests/support/print_server_fixture.hpp"
#include "tests/support/trusted_ca.hpp"

namespace vantrosa {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testsupport::PrintServer;
using testsupport::ScopedEnv;

TEST(ConfigureWithKnownHostPort, PointsPort9164AtTheKnownPort) {
  struct Case {
    std::string name;
    std::vector<std::string> servers;
    std::string port;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"default https port: unchanged", {"https://A:9164", "http://B:9163"}, "9164",
       {"https://A:9164", "http://B:9163"}},
      {"scheme untouched", {"https://A:9164"}, "9163", {"https://A:9163"}},
      {"every occurrence", {"https://A:9164/x:9164"}, "8443", {"https://A:8443/x:8443"}},
      {"inside a longer port", {"https://A:91645"}, "8443", {"https://A:84435"}},
      {"no overlap", {":9164:9164"}, "1", {":1:1"}},
      {"other ports kept", {"https://A:9443", "https://B"}, "8443", {"https://A:9443", "https://B"}},
      {"empty list", {}, "8443", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(configureWithKnownHostPort(c.servers, c.port), c.want);
  }
}

TEST(NewClient, ConfiguresOneClientPerRun) {
  auto base = URL::parse("https://H:9164");
  ASSERT_TRUE(base.has_value());
  const Client client = NewClient("836", *base);
  EXPECT_EQ(client.buildNumber, "836");
  EXPECT_EQ(*client.baseURL, *base);
  EXPECT_EQ(client.timeout, 15s);
  const Client copy = client;
  EXPECT_EQ(copy.transport, client.transport) << "copies share the transport and its connections";
  EXPECT_EQ(userAgent("836"), "vantrosa-" VANTROSA_TEST_OS "-client/836");
}

struct Scheme {
  const char* name;
  bool tls;
};

void PrintTo(const Scheme& scheme, std::ostream* out) { *out << scheme.name; }

// The API questions against a real stand-in server, over HTTP and over
// HTTPS (with a throw-away CA that the client trusts through its trust store).
class ClientTest : public ::testing::TestWithParam<Scheme> {
 protected:
  static void SetUpTestSuite() {
    auto dir = testsupport::TempDir::make();
    ASSERT_TRUE(dir.has_value()) << dir.error().message();
    dir_ = new testsupport::TempDir(std::move(*dir));
    auto certificates = testsupport::makeTestCertificates(dir_->path());
    ASSERT_TRUE(certificates.has_value()) << certificates.error().message();
    certificates_ = *certificates;
  }
  static void TearDownTestSuite() { delete dir_; }

  void SetUp() override {
    auto trusted = testsupport::TrustedCA::trust(certificates_.caFile);
    ASSERT_TRUE(trusted) << trusted.error().message();
    trust_.emplace(std::move(*trusted));
  }

  PrintServer startServer(const json& routes) {
    auto server = PrintServer::start(routes, GetParam().tls ? &certificates_ : nullptr);
    if (!server) throw std::runtime_error(server.error().message());
    return std::move(*server);
  }

  static Client clientFor(const std::string& base) {
    auto url = URL::parse(base);
    if (!url) throw std::runtime_error(url.error().message());
    return NewClient("836", *url);
  }

  static inline testsupport::TempDir* dir_ = nullptr;
  static inline testsupport::TestCertificates certificates_;

  std::optional<testsupport::TrustedCA> trust_;
  ScopedEnv httpProxy_{"HTTP_PROXY", nullptr};
  ScopedEnv httpProxyLower_{"http_proxy", nullptr};
  ScopedEnv httpsProxy_{"HTTPS_PROXY", nullptr};
  ScopedEnv httpsProxyLower_{"https_proxy", nullptr};
};

INSTANTIATE_TEST_SUITE_P(Schemes, ClientTest, ::testing::Values(Scheme{"http", false}, Scheme{"https", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ClientTest, FetchesServersAndTheirPrinters) {
  auto server = startServer({
      {"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
      {"/printers",
       {{"json",
         {{{"name", "Front Desk"}, {"description", "Level 2"}, {"authMode", "none"}},
          {{"name", "Lab"}, {"description", "Room 9"}, {"serverURL", "https://elsewhere:1"}}}}}},
  });
  const Client client = clientFor(server.origin());

  auto servers = client.GetServers();
  ASSERT_TRUE(servers.has_value()) << servers.error().message();
  ASSERT_EQ(*servers, std::vector<std::string>{server.origin()});

  auto printers = client.GetPrinters(servers->front());
  ASSERT_TRUE(printers.has_value()) << printers.error().message();
  EXPECT_EQ(*printers, (std::vector<PrinterJSON>{{"Front Desk", "Level 2", "none", server.origin()},
                                                 {"Lab", "Room 9", "", server.origin()}}));

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/servers");
  EXPECT_EQ(seen[1].path, "/printers");
  for (const auto& request : seen) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.userAgent, "vantrosa-" VANTROSA_TEST_OS "-client/836");
  }
  EXPECT_EQ(seen[1].clientPort, seen[0].clientPort) << "the connection was not reused";
}

TEST_P(ClientTest, PointsListedServersAtTheBasePort) {
  auto server = startServer({{"/servers", {{"json", {{"servers", {"https://A:9164", "http://B:9163/"}}}}}}});
  auto servers = clientFor(server.origin()).GetServers();
  ASSERT_TRUE(servers.has_value()) << servers.error().message();
  const std::string port = std::to_string(server.port());
  EXPECT_EQ(*servers, (std::vector<std::string>{"https://A:" + port, "http://B:9163/"}));
}

TEST_P(ClientTest, EmptyRepliesGiveEmptyLists) {
  for (const std::string body : {R"({"servers": null})", "{}"}) {
    SCOPED_TRACE(body);
    auto server = startServer({{"/servers", {{"body", body}}}});
    auto servers = clientFor(server.origin()).GetServers();
    ASSERT_TRUE(servers.has_value()) << servers.error().message();
    EXPECT_TRUE(servers->empty());
  }
  for (const std::string body : {"[]", "null"}) {
    SCOPED_TRACE(body);
    auto server = startServer({{"/printers", {{"body", body}}}});
    auto printers = clientFor(server.origin()).GetPrinters(server.origin());
    ASSERT_TRUE(printers.has_value()) << printers.error().message();
    EXPECT_TRUE(printers->empty());
  }
}

TEST_P(ClientTest, OnlyStatus200Succeeds) {
  auto server = startServer({
      {"/servers", {{"status", 204}}},
      {"/printers", {{"status", 201}, {"body", "[]"}}},
  });
  const Client client = clientFor(server.origin());

  auto servers = client.GetServers();
  ASSERT_FALSE(servers.has_value());
  EXPECT_EQ(servers.error().message(), server.origin() + "/servers responded with status code 204");

  auto printers = client.GetPrinters(server.origin());
  ASSERT_FALSE(printers.has_value());
  EXPECT_EQ(printers.error().message(), server.origin() + "/printers responded with status code 201");

  auto missing = client.GetPrinters(server.origin() + "/gone");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), server.origin() + "/gone/printers responded with status code 404");
}

TEST_P(ClientTest, ServerURLIsJoinedAsText) {
  auto server = startServer({{"//printers", {{"body", R"([{"name":"Lab"}])"}}}});
  const std::string withSlash = server.origin() + "/";
  auto printers = clientFor(server.origin()).GetPrinters(withSlash);
  ASSERT_TRUE(printers.has_value()) << printers.error().message();
  EXPECT_EQ(*printers, (std::vector<PrinterJSON>{{"Lab", "", "", withSlash}}));
}

// The fetch run's way: the printers of every server kept in one
// PrinterReplies, each list with its own server, a failed server none.
TEST_P(ClientTest, PrintersOfSeveralServersAreKeptTogether) {
  auto server = startServer({
      {"/a/printers", {{"body", R"([{"name":"Lab","description":"Room\t9"},{"name":"Desk"}])"}}},
      {"/b/printers", {{"body", R"([{"name":"Office","serverURL":"https://elsewhere:1"}])"}}},
      {"/c/printers", {{"status", 500}}},
  });
  const Client client = clientFor(server.origin());
  const std::string a = server.origin() + "/a", b = server.origin() + "/b", c = server.origin() + "/c";
  PrinterReplies replies;
  ASSERT_TRUE(client.GetPrinters(a, replies).has_value());
  ASSERT_TRUE(client.GetPrinters(b, replies).has_value());
  ASSERT_FALSE(client.GetPrinters(c, replies).has_value());
  const std::vector<std::span<const PrinterView>> lists = replies.lists();
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(std::vector<PrinterView>(lists[0].begin(), lists[0].end()),
            (std::vector<PrinterView>{{"Lab", "Room\t9", "", a}, {"Desk", "", "", a}}));
  EXPECT_EQ(std::vector<PrinterView>(lists[1].begin(), lists[1].end()), (std::vector<PrinterView>{{"Office", "", "", b}}));
}

TEST_P(ClientTest, BadRepliesFailWithTheReadersError) {
  auto server = startServer({
      {"/servers", {{"body", "<html>busy</html>"}}},
      {"/printers", {{"body", R"({"printers": []})"}}},
      {"/typed/printers", {{"body", R"([{"name": 7}])"}}},
  });
  const Client client = clientFor(server.origin());

  auto servers = client.GetServers();
  ASSERT_FALSE(servers.has_value());
  EXPECT_TRUE(servers.error().message().starts_with("json: parse error")) << servers.error().message();

  auto printers = client.GetPrinters(server.origin());
  ASSERT_FALSE(printers.has_value());
  EXPECT_EQ(printers.error().message(), "json: cannot decode object into list of PrinterJSON");

  auto typed = client.GetPrinters(server.origin() + "/typed");
  ASSERT_FALSE(typed.has_value());
  EXPECT_EQ(typed.error().message(), "json: cannot decode number into PrinterJSON.name of type string");
}

TEST_P(ClientTest, BytesThatAreNotUTF8ReadAsReplacementCharacters) {
  // "Caf" E9 (Latin-1) as the name, and a description of UTF-8 text.
  auto server = startServer({{"/printers", {{"body_hex", "5b7b226e616d65223a2243616fe9222c226465736372697074696f6e223a22c3a9227d5d"}}}});
  auto printers = clientFor(server.origin()).GetPrinters(server.origin());
  ASSERT_TRUE(printers.has_value()) << printers.error().message();
  ASSERT_EQ(printers->size(), 1u);
  EXPECT_EQ((*printers)[0].Name, "Cao\xEF\xBF\xBD");
  EXPECT_EQ((*printers)[0].Description, "\xC3\xA9");
}

TEST_P(ClientTest, AStalledBodyEndsAtTheTimeout) {
  auto server = startServer({{"/servers", {{"behavior", "stall_body"}, {"body", R"({"servers": ["x"]})"}}}});
  Client client = clientFor(server.origin());
  client.timeout = 1s;
  const auto start = std::chrono::steady_clock::now();
  auto servers = client.GetServers();
  ASSERT_FALSE(servers.has_value());
  EXPECT_NE(servers.error().message().find("timed out"), std::string::npos) << servers.error().message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
}

}  // namespace
}  // namespace vantrosa
