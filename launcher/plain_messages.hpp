#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/errors/error.hpp"

// The sentences the launcher shows for the failures people meet, as pure
// functions over what it knows: the fetch run's installer.log, the error of
// the scheduler's queues, pkexec's status. Each is one plain sentence that
// says what happened and what to do; the technical words (the client's,
// libcurl's, the CUPS library's, the system's errno text) never go into it,
// the launcher keeps them in its log. A failure whose words are not among
// those known here gets a general sentence that names where the details are.
// Every sentence is a format string in plain_messages.cpp alone, so that they
// can be translated in one place.
namespace plainmessages {

// Why a fetch run failed, from its installer.log (`installerLog`, the log's
// whole text); `logPath` is where that log is.
std::string fetchFailed(std::string_view installerLog, std::string_view logPath);

// A fetch run that ended well but listed no printers: the error of a server
// that the run passed over when there is one, else that the service offers
// none.
std::string noPrinters(std::string_view installerLog, std::string_view logPath);

// The scheduler's queues could not be read: `error` is cupsqueues::List's.
// `launcherLog` is where the details are kept, nothing when they follow the
// sentence on standard error.
std::string queuesUnreadable(const errors::Error& error, std::optional<std::string_view> launcherLog);

// pkexec ended before install-as-root ran, with `status`: 126 when the
// password prompt was dismissed, 127 when the user is not authorised or
// could not be asked. Nothing for any other status.
std::optional<std::string> rightsRefused(int status);

// Why the install run made no queue for a printer, in a few plain words for
// the outcome's line about it, from the reason the run gave (`reason`, the
// client's words, which stay in its installer.log).
std::string installFailure(std::string_view reason);

}  // namespace plainmessages
