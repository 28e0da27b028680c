#include "launcher/plain_messages.hpp"

#include <fmt/format.h>

#include <cctype>

#include "launcher/translation.hpp"
#include "support/bxlog/log_reader.hpp"
#include "support/cupsqueues/cupsqueues.hpp"

namespace plainmessages {
namespace {

// The sentences. {} stands for the print server (host and port), the HTTP
// status or a log's path, in the order each sentence names them.
constexpr const char* serverNotFound =
    N_("The print server {} could not be found: check its address and this computer's network connection.");
constexpr const char* serverRefused =
    N_("The print server {} did not accept the connection: check its address and port, and that the print service "
    "is running there.");
constexpr const char* serverTimedOut =
    N_("The print server {} did not answer in time: check its address, or try again later.");
constexpr const char* serverUntrusted =
    N_("The print server {} could not prove who it is, as this computer does not trust its certificate: ask your "
    "administrator to have this computer trust the print service's certificate authority.");
constexpr const char* serverAnsweredError =
    N_("The print server {} answered with an error (HTTP {}): try again later, or tell the print service's "
    "administrator.");
constexpr const char* fileInTheWay =
    N_("Another user's file {} is in the way of the printer list: ask your administrator to remove it, then try again.");
constexpr const char* fetchFailedElsewise = N_("The printer list could not be fetched: the details are in {}.");
constexpr const char* serviceOffersNone =
    N_("The print service offers no printers: ask its administrator which printers it should offer.");
constexpr const char* schedulerNotRunning =
    N_("The printing service of this computer (CUPS) is not running: start it (as root: systemctl start cups) or ask "
    "your administrator, then try again.");
constexpr const char* queuesUnreadableLogged =
    N_("The printing service of this computer (CUPS) could not list its print queues: the details are in {}.");
constexpr const char* queuesUnreadableBelow =
    N_("The printing service of this computer (CUPS) could not list its print queues: the details follow.");
constexpr const char* passwordNotGiven =
    N_("The administrator's password was not given, so no printers were installed: start again and enter it when "
    "asked.");
constexpr const char* rightsNotGranted =
    N_("Administrator rights were refused or could not be asked for, so no printers were installed: ask your "
    "administrator to install them.");

// Why a printer got no queue, each after the printer's name in the outcome.
constexpr const char* notTried = N_("not tried, as this run had used up its time or its size; start again to install it");
constexpr const char* unsafeDescription = N_("the printer described itself in a way that is not safe to install");
constexpr const char* noDescription = N_("its description could not be got from the print server");
constexpr const char* unfitTexts = N_("its name or description holds characters that a print queue cannot have");
constexpr const char* noAddress = N_("the print service gave no address for it");
constexpr const char* queueNotTaken = N_("the printing service of this computer (CUPS) did not take its new queue");
constexpr const char* installFailedElsewise = N_("it could not be installed; the details are in the install run's log");

enum class Trouble { NameNotFound, Refused, TimedOut, Untrusted };

// The words of the client's transport (libcurl's) for the failures people
// meet, as a fetch run logs them; anything else is not guessed at.
struct KnownWords {
  std::string_view words;
  Trouble trouble;
};
constexpr KnownWords knownWords[] = {
    {"Could not resolve host: ", Trouble::NameNotFound},
    // Nothing listens at the port (or the host refuses it).
    {"Couldn't connect to server", Trouble::Refused},
    // Over HTTPS the time runs out in the handshake, over HTTP waiting for the reply.
    {"Connection timed out after ", Trouble::TimedOut},
    {"Operation timed out after ", Trouble::TimedOut},
    // The server's chain does not lead to a certificate authority this computer trusts.
    {"SSL certificate problem: ", Trouble::Untrusted},
};

// The client's own words for a reply that is not 200.
constexpr std::string_view httpStatusWords = " responded with status code ";
// The hand-off files' words when another user's file stands at a fixed path
// ("cannot replace PATH: another user's file is in the way ..."); the run
// stops before it writes either file.
constexpr std::string_view replaceWords = "cannot replace ";
constexpr std::string_view inTheWayWords = ": another user's file is in the way";

// The host and port of the first URL in `message`, as the client names the
// request that failed; nothing without one.
std::optional<std::string> serverOf(std::string_view message) {
  for (const std::string_view scheme : {"https://", "http://"}) {
    const std::size_t at = message.find(scheme);
    if (at == std::string_view::npos) continue;
    const std::size_t start = at + scheme.size();
    const std::size_t end = message.find_first_of("/\" ", start);
    const std::string_view server = message.substr(start, end == std::string_view::npos ? end : end - start);
    if (!server.empty()) return std::string(server);
  }
  return std::nullopt;
}

// The sentence for a fetch run's error message whose words are known.
std::optional<std::string> knownFetchFailure(std::string_view message) {
  if (const std::size_t end = message.find(inTheWayWords); end != std::string_view::npos) {
    if (const std::size_t start = message.rfind(replaceWords, end); start != std::string_view::npos) {
      const std::size_t path = start + replaceWords.size();
      return fmt::format(fmt::runtime(_(fileInTheWay)), message.substr(path, end - path));
    }
  }
  const std::optional<std::string> server = serverOf(message);
  if (!server) return std::nullopt;
  if (const std::size_t at = message.find(httpStatusWords); at != std::string_view::npos) {
    std::string_view digits = message.substr(at + httpStatusWords.size());
    std::size_t length = 0;
    while (length < digits.size() && std::isdigit(static_cast<unsigned char>(digits[length])) != 0) ++length;
    if (length > 0) return fmt::format(fmt::runtime(_(serverAnsweredError)), *server, digits.substr(0, length));
  }
  for (const KnownWords& known : knownWords) {
    if (message.find(known.words) == std::string_view::npos) continue;
    switch (known.trouble) {
      case Trouble::NameNotFound:
        return fmt::format(fmt::runtime(_(serverNotFound)), *server);
      case Trouble::Refused:
        return fmt::format(fmt::runtime(_(serverRefused)), *server);
      case Trouble::TimedOut:
        return fmt::format(fmt::runtime(_(serverTimedOut)), *server);
      case Trouble::Untrusted:
        return fmt::format(fmt::runtime(_(serverUntrusted)), *server);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string fetchFailed(std::string_view installerLog, std::string_view logPath) {
  if (const std::optional<std::string> message = bxlog::lastErrorMessage(installerLog)) {
    if (std::optional<std::string> known = knownFetchFailure(*message)) return *known;
  }
  return fmt::format(fmt::runtime(_(fetchFailedElsewise)), logPath);
}

std::string noPrinters(std::string_view installerLog, std::string_view logPath) {
  if (!bxlog::lastErrorMessage(installerLog)) return _(serviceOffersNone);
  return fetchFailed(installerLog, logPath);
}

std::string queuesUnreadable(const errors::Error& error, std::optional<std::string_view> launcherLog) {
  if (error.is(cupsqueues::ErrSchedulerUnreachable)) return _(schedulerNotRunning);
  if (!launcherLog) return _(queuesUnreadableBelow);
  return fmt::format(fmt::runtime(_(queuesUnreadableLogged)), *launcherLog);
}

std::optional<std::string> rightsRefused(int status) {
  // pkexec's own statuses: it ran nothing.
  if (status == 126) return _(passwordNotGiven);
  if (status == 127) return _(rightsNotGranted);
  return std::nullopt;
}

std::string installFailure(std::string_view reason) {
  // The install run's own words (client/install.cpp, ppd_generator.cpp,
  // printers.cpp), which it keeps.
  if (reason.starts_with("not tried: ")) return _(notTried);
  if (reason.starts_with("the PPD from ") && reason.find(" is refused") != std::string_view::npos) {
    return _(unsafeDescription);
  }
  if ((reason.starts_with("command ") && reason.find(" failed: ") != std::string_view::npos) ||
      reason == "PPD content from command is empty") {
    return _(noDescription);
  }
  if (reason.find(" holds a control character or line break") != std::string_view::npos) return _(unfitTexts);
  if (reason == "the printer has no server URL") return _(noAddress);
  // lpadmin's end, which is all the run keeps of it.
  if (reason.starts_with("exit status ") || reason.starts_with("signal: ") || reason.starts_with("exec: \"lpadmin\"")) {
    return _(queueNotTaken);
  }
  return _(installFailedElsewise);
}

}  // namespace plainmessages
