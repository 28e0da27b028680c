#pragma once

#include <string>
#include <string_view>

#include "support/errors/error.hpp"

// What a chosen printer becomes in CUPS: the queue's name and the two
// addresses of the printer at its print server. The two addresses trim the
// server URL differently on purpose, and are kept side by side so that the
// difference stays visible: the queue's drops every trailing "/", the
// IPP-to-PPD tool's only one.
namespace handoff {

// The port CUPS connects to for an ipp:// or ipps:// address that names
// none: IPP's own, not the web's 80 or 443.
inline constexpr int ippPort = 631;

// The queue's name: the printer's name with every space, "(" and ")" turned
// into "_"; every other character is left for lpadmin to judge.
std::string queueName(std::string_view name);

// `name` escaped as one URL path segment: A-Z a-z 0-9 and - . _ ~ $ & + : = @
// stay, every other byte becomes %XX with upper-case hex (a space is %20).
std::string escapePathSegment(std::string_view name);

// `url` with its first "http" turned into "ipp", so http becomes ipp and
// https becomes ipps.
std::string toIPPScheme(std::string url);

// The address the queue prints to, "%s/printers/%s?auth=true": the server
// URL without any trailing "/" and with the IPP scheme, then the escaped
// name. The query is there whatever the printer's authentication mode.
std::string cupsPrinterURI(const std::string& serverURL, const std::string& name);

// What every queue address of the server at `serverURL` starts with: the
// address above up to the escaped name ("%s/printers/").
std::string cupsPrinterURIPrefix(const std::string& serverURL);

// The address the IPP-to-PPD tool asks, "%s/printers/%s": the server URL with
// one trailing "/" dropped and the IPP scheme, then the escaped name. An empty
// server URL is an error.
errors::Result<std::string> toolDeviceURI(const std::string& serverURL, const std::string& name);

// Whether CUPS takes the two queue names for the same queue: it matches them
// without regard to ASCII letter case.
bool sameQueueName(std::string_view a, std::string_view b);

// The name as CUPS tells queues apart, for keying sets and maps: two names
// are the same queue when their keys are equal.
std::string queueNameKey(std::string_view name);

// Whether this product made the queue: its device URI is one an install run
// gives a queue, an IPP (ipp or ipps) address of a print server's
// "/printers/NAME?auth=true", NAME escaped as the install run escapes it, and
// the queue has the name the install run gives that printer (letter case
// aside, as CUPS matches names).
bool madeByThisProduct(std::string_view queue, std::string_view uri);

}  // namespace handoff
