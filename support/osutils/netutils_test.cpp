#include "support/osutils/netutils.hpp"

#include <sched.h>

#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/process/process.hpp"

namespace osutils {
namespace {

IPNet v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return IPNet{{a, b, c, d}, {255, 255, 255, 0}}; }

IPNet mapped(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return IPNet{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, a, b, c, d}, std::vector<std::uint8_t>(16, 0xff)};
}

IPNet v6(std::vector<std::uint8_t> ip) { return IPNet{std::move(ip), std::vector<std::uint8_t>(16, 0xff)}; }

const std::vector<std::uint8_t> ipv6Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const std::vector<std::uint8_t> ipv6Global{0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};

TEST(ExternalIPv4Networks, KeepsIPv4OfUpNonLoopbackInterfaces) {
  struct Case {
    std::string name;
    std::vector<Interface> interfaces;
    std::vector<IPNet> expected;
  };
  const std::vector<Case> cases = {
      {"up interface with an IPv4 address", {{"en0", true, false, {v4(192, 168, 1, 5)}}}, {v4(192, 168, 1, 5)}},
      {"a down interface is skipped", {{"en0", false, false, {v4(192, 168, 1, 5)}}}, {}},
      {"a loopback interface is skipped", {{"lo0", true, true, {v4(10, 0, 0, 1)}}}, {}},
      {"loopback addresses on other interfaces are skipped",
       {{"en0", true, false, {v4(127, 0, 0, 1), v4(127, 255, 0, 9), mapped(127, 0, 0, 1), v4(128, 0, 0, 1)}}},
       {v4(128, 0, 0, 1)}},
      {"IPv6 addresses are skipped, IPv4-mapped ones kept",
       {{"en0", true, false, {v6(ipv6Global), v6(ipv6Loopback), mapped(10, 1, 2, 3)}}}, {mapped(10, 1, 2, 3)}},
      {"addresses of other lengths or missing are skipped",
       {{"en0", true, false, {IPNet{{}, {}}, IPNet{{10, 0, 0}, {}}, IPNet{{10, 0, 0, 1, 0}, {}}}}}, {}},
      {"16 bytes that are not the mapped form are skipped",
       {{"en0", true, false, {v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xfe, 10, 0, 0, 1})}}}, {}},
      {"order as listed, duplicates kept",
       {{"en0", true, false, {v4(192, 168, 1, 5), v4(10, 0, 0, 2)}},
        {"lo0", true, true, {v4(127, 0, 0, 1)}},
        {"en1", true, false, {v4(10, 0, 0, 2)}},
        {"en2", false, false, {v4(172, 16, 0, 1)}}},
       {v4(192, 168, 1, 5), v4(10, 0, 0, 2), v4(10, 0, 0, 2)}},
      {"no interfaces", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(externalIPv4Networks(c.interfaces), c.expected);
  }
}

TEST(SortedAddressTexts, DottedDecimalInByteOrder) {
  struct Case {
    std::string name;
    std::vector<IPNet> networks;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"byte order, not numeric order",
       {v4(9, 9, 9, 9), v4(192, 168, 1, 5), v4(10, 0, 0, 2)}, {"10.0.0.2", "192.168.1.5", "9.9.9.9"}},
      {"mapped addresses in dotted form", {mapped(10, 1, 2, 3)}, {"10.1.2.3"}},
      {"duplicates kept", {v4(10, 0, 0, 2), v4(1, 2, 3, 4), v4(10, 0, 0, 2)}, {"1.2.3.4", "10.0.0.2", "10.0.0.2"}},
      {"the extremes", {v4(255, 255, 255, 255), v4(0, 0, 0, 0)}, {"0.0.0.0", "255.255.255.255"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto texts = sortedAddressTexts(c.networks);
    ASSERT_TRUE(texts);
    EXPECT_EQ(*texts, c.expected);
  }
}

TEST(SortedAddressTexts, NoNetworksIsAnError) {
  const auto texts = sortedAddressTexts({});
  ASSERT_FALSE(texts);
  EXPECT_EQ(texts.error().message(), "did not find any external IP addresses");
}

// --- the real interface listing, in a network namespace of its own ----------------

struct NamespaceResult {
  std::string skipped;  // why the namespace could not be set up
  errors::Result<std::vector<IPNet>> networks = std::vector<IPNet>{};
  errors::Result<std::vector<std::string>> addresses = std::vector<std::string>{};
};

// Runs `setup` (ip commands) and both functions in a thread that has its own
// network namespace, so the interfaces are exactly the ones the case made.
NamespaceResult inOwnNetworkNamespace(const std::vector<std::vector<std::string>>& setup) {
  NamespaceResult result;
  std::thread([&] {
    if (::unshare(CLONE_NEWNET) != 0) {
      result.skipped = "cannot make a network namespace";
      return;
    }
    for (const auto& argv : setup) {
      std::string output;
      process::Command command;
      command.argv = argv;
      command.out = process::captureInto(output);
      command.err = process::SameAsStdout{};
      const auto ran = process::run(command);
      if (!ran || !ran->success()) {
        std::ostringstream line;
        for (const auto& word : argv) line << word << ' ';
        result.skipped = "setup failed: " + line.str() + output;
        return;
      }
    }
    result.networks = GetExternalInterfaceIPNet();
    result.addresses = GetIPAddresses();
  }).join();
  return result;
}

using Words = std::vector<std::string>;

TEST(GetIPAddresses, ReadsTheMachinesInterfaces) {
  struct Case {
    std::string name;
    std::vector<Words> setup;
    std::vector<std::string> addresses;  // empty: the "none found" error
  };
  const std::vector<Case> cases = {
      {"only a loopback interface that is down", {}, {}},
      {"only loopback, up, with a second loopback address",
       {{"ip", "link", "set", "lo", "up"}, {"ip", "addr", "add", "127.0.0.5/8", "dev", "lo"}}, {}},
      {"up interfaces with IPv6 addresses only",
       {{"ip", "link", "set", "lo", "up"},
        {"ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1"},
        {"ip", "-6", "addr", "add", "fd00::1/64", "dev", "v0"},
        {"ip", "link", "set", "v0", "up"},
        {"ip", "link", "set", "v1", "up"}},
       {}},
      {"IPv4 addresses of up interfaces, sorted, duplicates kept, down interface skipped",
       {{"ip", "link", "set", "lo", "up"},
        {"ip", "link", "add", "a0", "type", "veth", "peer", "name", "a1"},
        {"ip", "link", "add", "b0", "type", "veth", "peer", "name", "b1"},
        {"ip", "addr", "add", "192.168.1.5/24", "dev", "a0"},
        {"ip", "addr", "add", "10.0.0.2/8", "dev", "a0"},
        {"ip", "addr", "add", "9.9.9.9/32", "dev", "a1"},
        {"ip", "-6", "addr", "add", "fd00::2/64", "dev", "a1"},
        {"ip", "addr", "add", "10.0.0.2/8", "dev", "b0"},
        {"ip", "addr", "add", "172.16.0.1/16", "dev", "b1"},
        {"ip", "link", "set", "a0", "up"},
        {"ip", "link", "set", "a1", "up"},
        {"ip", "link", "set", "b0", "up"}},
       {"10.0.0.2", "10.0.0.2", "192.168.1.5", "9.9.9.9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = inOwnNetworkNamespace(c.setup);
    if (!result.skipped.empty()) GTEST_SKIP() << result.skipped;
    ASSERT_TRUE(result.networks) << result.networks.error().message();
    EXPECT_EQ(result.networks->size(), c.addresses.size());
    if (c.addresses.empty()) {
      ASSERT_FALSE(result.addresses);
      EXPECT_EQ(result.addresses.error().message(), "did not find any external IP addresses");
    } else {
      ASSERT_TRUE(result.addresses) << result.addresses.error().message();
      EXPECT_EQ(*result.addresses, c.addresses);
    }
  }
}

TEST(GetExternalInterfaceIPNet, ReportsAddressAndMask) {
  const auto result = inOwnNetworkNamespace({{"ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1"},
                                             {"ip", "addr", "add", "10.1.2.3/20", "dev", "v0"},
                                             {"ip", "link", "set", "v0", "up"}});
  if (!result.skipped.empty()) GTEST_SKIP() << result.skipped;
  ASSERT_TRUE(result.networks) << result.networks.error().message();
  EXPECT_EQ(*result.networks, (std::vector<IPNet>{IPNet{{10, 1, 2, 3}, {255, 255, 240, 0}}}));
}

}  // namespace
}  // namespace osutils
