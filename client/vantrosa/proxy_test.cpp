/*
 * Checks the proxy choice without any network traffic. The first test passes settings straight to
 * proxyForRequest as a table of cases, so it does not depend on the environment of the machine.
 * The second changes the real environment variables for its duration and checks how
 * proxyEnvironmentFromProcess reads them. Together they cover both halves of what a caller chains:
 * reading the settings, then applying them to a request.
 */
#include "client/vantrosa/proxy.hpp"

#include <gtest/gtest.h>

#include "tests/support/print_server_fixture.hpp"

namespace vantrosa {
namespace {

// An empty `want` means a direct connection. `name` only labels a failure.
TEST(ProxyForRequest, FollowsTheEnvironment) {
  struct Case {
    std::string name;
    ProxyEnvironment environment;
    std::string scheme, host, port;
    std::string want;
  };
  // The values follow the field order of ProxyEnvironment: httpProxy, httpsProxy, noProxy. Only
  // one proxy is set in each of these two, so a mix-up of the schemes shows as a wrong or missing
  // URL.
  const ProxyEnvironment http{"http://proxy:3128", "", ""};
  const ProxyEnvironment https{"", "http://tls-proxy:3128", ""};
  // Sets the same proxy for both schemes, so for an http or https request an empty result can only
  // come from an exemption, and a case may switch schemes without changing the URL it expects.
  const auto except = [](std::string noProxy) {
    return ProxyEnvironment{"http://proxy:3128", "http://proxy:3128", std::move(noProxy)};
  };
  const Case cases[] = {
      {"nothing set", {}, "http", "printsrv.example", "9163", ""},
      {"http proxy for http", http, "http", "printsrv.example", "9163", "http://proxy:3128"},
      {"http proxy not for https", http, "https", "printsrv.example", "9164", ""},
      {"https proxy for https", https, "https", "printsrv.example", "9164", "http://tls-proxy:3128"},
      {"https proxy not for http", https, "http", "printsrv.example", "9163", ""},
      {"no proxy for other schemes", except(""), "ftp", "printsrv.example", "", ""},
      {"scheme-less proxy is http", {"proxy:3128", "", ""}, "http", "p.example", "", "http://proxy:3128"},
      {"other proxy scheme kept", {"socks5://p:1080", "", ""}, "http", "p.example", "", "socks5://p:1080"},

      {"localhost never", except(""), "http", "localhost", "9163", ""},
      {"localhost in capitals", except(""), "https", "LOCALHOST", "9164", ""},
      {"127.0.0.1 never", except(""), "http", "127.0.0.1", "9163", ""},
      {"all of 127/8", except(""), "https", "127.3.2.1", "9164", ""},
      {"IPv6 loopback", except(""), "https", "[::1]", "9164", ""},
      {"IPv4-mapped loopback", except(""), "http", "[::ffff:127.0.0.1]", "80", ""},
      {"other address proxied", except(""), "http", "192.0.2.7", "9163", "http://proxy:3128"},

      {"star exempts all", except("*"), "http", "printsrv.example", "9163", ""},
      {"domain itself", except("example.com"), "http", "example.com", "", ""},
      {"domain's subdomain", except("example.com"), "http", "print.example.com", "", ""},
      {"not a lookalike", except("example.com"), "http", "notexample.com", "", "http://proxy:3128"},
      {"leading dot: not the domain", except(".example.com"), "http", "example.com", "", "http://proxy:3128"},
      {"leading dot: subdomain", except(".example.com"), "http", "a.example.com", "", ""},
      {"star dot: subdomain", except("*.example.com"), "http", "a.example.com", "", ""},
      {"star dot: not the domain", except("*.example.com"), "http", "example.com", "", "http://proxy:3128"},
      {"blanks and case", except(" other.org , Example.COM "), "http", "Print.example.com", "", ""},
      {"matching port", except("example.com:8080"), "http", "example.com", "8080", ""},
      {"other port", except("example.com:8080"), "http", "example.com", "9163", "http://proxy:3128"},
      {"default port counts", except("example.com:443"), "https", "example.com", "", ""},
      {"IP address", except("192.0.2.7"), "http", "192.0.2.7", "9163", ""},
      {"other IP address", except("192.0.2.7"), "http", "192.0.2.8", "9163", "http://proxy:3128"},
      {"IPv4 block", except("10.0.0.0/8"), "http", "10.20.30.40", "", ""},
      {"outside the block", except("10.0.0.0/8"), "http", "11.0.0.1", "", "http://proxy:3128"},
      {"IPv6 with port", except("[2001:db8::1]:9164"), "https", "[2001:db8::1]", "9164", ""},
      {"IPv6 block", except("2001:db8::/32"), "https", "[2001:db8:0:1::5]", "", ""},
      {"empty entries skipped", except(",,"), "http", "printsrv.example", "", "http://proxy:3128"},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ does not stop the loop, so several cases can fail in one run; the trace tells them
    // apart.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(proxyForRequest(c.environment, c.scheme, c.host, c.port), c.want);
  }
}

// Each pair shows another state of the upper-case variable: set, so it wins over the lower-case
// one; set but empty, so it is passed over; and not set at all.
TEST(ProxyEnvironmentFromProcess, UpperCaseWinsWhenNotEmpty) {
  testsupport::ScopedEnv httpUpper("HTTP_PROXY", "http://upper:1");
  testsupport::ScopedEnv httpLower("http_proxy", "http://lower:1");
  testsupport::ScopedEnv httpsUpper("HTTPS_PROXY", "");
  testsupport::ScopedEnv httpsLower("https_proxy", "http://lower:2");
  testsupport::ScopedEnv noUpper("NO_PROXY", nullptr);
  testsupport::ScopedEnv noLower("no_proxy", "example.com");

  EXPECT_EQ(proxyEnvironmentFromProcess(),
            (ProxyEnvironment{"http://upper:1", "http://lower:2", "example.com"}));
}

}  // namespace
}  // namespace vantrosa
