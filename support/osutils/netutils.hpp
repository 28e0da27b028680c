#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/errors/error.hpp"

// The machine's external IPv4 addresses, for the log's start-up banner.
namespace osutils {

// An interface address with its network mask, as the interface listing
// reports it: 4 bytes for IPv4, 16 for IPv6 (IPv4 may also come in the
// IPv4-mapped 16-byte form). An empty `ip` means the entry carries none.
struct IPNet {
  std::vector<std::uint8_t> ip;
  std::vector<std::uint8_t> mask;

  bool operator==(const IPNet&) const = default;
};

// One network interface with the flags that matter here and its addresses
// in the order listed.
struct Interface {
  std::string name;
  bool up = false;
  bool loopback = false;
  std::vector<IPNet> addresses;
};

// The IPv4, non-loopback networks of the up, non-loopback interfaces, in the
// order listed. No such network is no error here.
errors::Result<std::vector<IPNet>> GetExternalInterfaceIPNet();

// The dotted-decimal texts of those addresses in ascending byte order
// (duplicates from different interfaces kept), or the error "did not find
// any external IP addresses".
errors::Result<std::vector<std::string>> GetIPAddresses();

// The rules of the two functions above, on an interface listing.
std::vector<IPNet> externalIPv4Networks(const std::vector<Interface>& interfaces);
errors::Result<std::vector<std::string>> sortedAddressTexts(const std::vector<IPNet>& networks);

}  // namespace osutils
