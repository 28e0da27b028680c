#include "support/osutils/netutils.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include <fmt/format.h>

namespace osutils {
namespace {

constexpr std::array<std::uint8_t, 12> ipv4MappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// The four bytes of an IPv4 address given in 4-byte or IPv4-mapped form.
std::optional<std::array<std::uint8_t, 4>> ipv4Bytes(const std::vector<std::uint8_t>& ip) {
  if (ip.size() == 4) return std::array<std::uint8_t, 4>{ip[0], ip[1], ip[2], ip[3]};
  if (ip.size() == 16 && std::equal(ipv4MappedPrefix.begin(), ipv4MappedPrefix.end(), ip.begin())) {
    return std::array<std::uint8_t, 4>{ip[12], ip[13], ip[14], ip[15]};
  }
  return std::nullopt;
}

std::string addressText(const std::vector<std::uint8_t>& ip) {
  if (const auto v4 = ipv4Bytes(ip)) return fmt::format("{}.{}.{}.{}", (*v4)[0], (*v4)[1], (*v4)[2], (*v4)[3]);
  if (ip.size() == 16) {
    char text[INET6_ADDRSTRLEN];
    if (::inet_ntop(AF_INET6, ip.data(), text, sizeof text) != nullptr) return text;
  }
  std::string hex = "?";
  for (const auto byte : ip) hex += fmt::format("{:02x}", byte);
  return hex;
}

template <std::size_t Size>
std::vector<std::uint8_t> bytesOf(const void* data) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return std::vector<std::uint8_t>(bytes, bytes + Size);
}

// An IP entry of the listing as address and mask; other families (link
// layer entries) carry no IP network.
std::optional<IPNet> ipNetOf(const ifaddrs& entry) {
  if (entry.ifa_addr == nullptr) return std::nullopt;
  IPNet network;
  if (entry.ifa_addr->sa_family == AF_INET) {
    network.ip = bytesOf<4>(&reinterpret_cast<const sockaddr_in*>(entry.ifa_addr)->sin_addr);
    if (entry.ifa_netmask != nullptr) {
      network.mask = bytesOf<4>(&reinterpret_cast<const sockaddr_in*>(entry.ifa_netmask)->sin_addr);
    }
    return network;
  }
  if (entry.ifa_addr->sa_family == AF_INET6) {
    network.ip = bytesOf<16>(&reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr)->sin6_addr);
    if (entry.ifa_netmask != nullptr) {
      network.mask = bytesOf<16>(&reinterpret_cast<const sockaddr_in6*>(entry.ifa_netmask)->sin6_addr);
    }
    return network;
  }
  return std::nullopt;
}

// The machine's interfaces in the order the system lists them, each with
// its IP networks.
errors::Result<std::vector<Interface>> listInterfaces() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return errors::fail(errors::fromErrno("getifaddrs", errno));
  std::vector<Interface> interfaces;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    const std::string name = entry->ifa_name != nullptr ? entry->ifa_name : "";
    auto found = std::find_if(interfaces.begin(), interfaces.end(),
                              [&name](const Interface& known) { return known.name == name; });
    if (found == interfaces.end()) {
      found = interfaces.insert(interfaces.end(),
                                Interface{.name = name,
                                          .up = (entry->ifa_flags & IFF_UP) != 0,
                                          .loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0,
                                          .addresses = {}});
    }
    if (auto network = ipNetOf(*entry)) found->addresses.push_back(std::move(*network));
  }
  ::freeifaddrs(list);
  return interfaces;
}

}  // namespace

std::vector<IPNet> externalIPv4Networks(const std::vector<Interface>& interfaces) {
  std::vector<IPNet> kept;
  for (const auto& interface : interfaces) {
    if (!interface.up || interface.loopback) continue;
    for (const auto& network : interface.addresses) {
      const auto v4 = ipv4Bytes(network.ip);
      if (!v4 || (*v4)[0] == 127) continue;
      kept.push_back(network);
    }
  }
  return kept;
}

errors::Result<std::vector<std::string>> sortedAddressTexts(const std::vector<IPNet>& networks) {
  if (networks.empty()) return errors::fail("did not find any external IP addresses");
  std::vector<std::string> texts;
  texts.reserve(networks.size());
  for (const auto& network : networks) texts.push_back(addressText(network.ip));
  std::sort(texts.begin(), texts.end());
  return texts;
}

errors::Result<std::vector<IPNet>> GetExternalInterfaceIPNet() {
  auto interfaces = listInterfaces();
  if (!interfaces) return errors::fail(interfaces.error());
  return externalIPv4Networks(*interfaces);
}

errors::Result<std::vector<std::string>> GetIPAddresses() {
  auto networks = GetExternalInterfaceIPNet();
  if (!networks) return errors::fail(networks.error());
  return sortedAddressTexts(*networks);
}

}  // namespace osutils
