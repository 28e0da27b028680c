#include "client/vantrosa/url.hpp"

#include <gtest/gtest.h>

namespace vantrosa {
namespace {

TEST(URLParse, SplitsBaseURLs) {
  struct Case {
    std::string text;
    URL want;
  };
  const Case cases[] = {
      {"https://H:9164", {"https", "H:9164", "https://H:9164"}},
      {"http://printsrv.example:9163", {"http", "printsrv.example:9163", "http://printsrv.example:9163"}},
      {"HTTPS://H:9164", {"https", "H:9164", "https://H:9164"}},
      {"https://H_:9164", {"https", "H_:9164", "https://H_:9164"}},
      {"https://[::1]:9164", {"https", "[::1]:9164", "https://[::1]:9164"}},
      {"https://H:9164/", {"https", "H:9164", "https://H:9164/"}},
      {"http://H:80/servers?x=1", {"http", "H:80", "http://H:80/servers?x=1"}},
      {"http://H", {"http", "H", "http://H"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = URL::parse(c.text);
    ASSERT_TRUE(url.has_value()) << url.error().message();
    EXPECT_EQ(*url, c.want);
  }
}

TEST(URLParse, RejectsWhatIsNoURL) {
  for (const std::string text : {"https://H:abc", "https://H:99999", "https://H H:9164", "no url at all", ""}) {
    SCOPED_TRACE(text);
    auto url = URL::parse(text);
    ASSERT_FALSE(url.has_value());
    EXPECT_TRUE(url.error().message().starts_with("parse \"" + text + "\": ")) << url.error().message();
    EXPECT_GT(url.error().message().size(), text.size() + 10) << "the reason is missing";
  }
}

TEST(URLParts, PortIsTheDigitsAfterTheLastColon) {
  struct Case {
    std::string hostAndPort;
    std::string port;
    std::string hostname;
  };
  const Case cases[] = {
      {"H:9164", "9164", "H"},
      {"H", "", "H"},
      {"H:", "", "H"},
      {"[::1]:443", "443", "[::1]"},
      {"[::1]", "", "[::1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostAndPort);
    const URL url{"https", c.hostAndPort, "https://" + c.hostAndPort};
    EXPECT_EQ(url.port(), c.port);
    EXPECT_EQ(url.hostname(), c.hostname);
  }
}

}  // namespace
}  // namespace vantrosa
