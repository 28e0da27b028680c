/*
 * Checks that the texts of failures and exit statuses turn into the exact plain words the user is
 * to read. Each test runs a table of inputs through one function of plainmessages and compares
 * whole strings, so a changed wording in the sentences shows up here. expectPlain adds the rules
 * of form for full sentences, and failedRun builds the log text that most of the fetch cases
 * share. The inputs are strings, statuses and error values made in the tests themselves; no print
 * server, scheduler or log file is involved.
 */
#include "launcher/plain_messages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

#include "support/cupsqueues/cupsqueues.hpp"
#include "tests/support/errno_words.hpp"

namespace {

// A sentence as the launcher shows it: one, capitalised, ending with a full
// stop, and without the system's words.
void expectPlain(const std::string& sentence) {
  // An ASSERT leaves this helper at once, so front() below is not called on an empty string, which
  // would be undefined. The calling test itself goes on with its next case.
  ASSERT_FALSE(sentence.empty());
  // The cast matters because isupper is undefined for negative values, which a plain char can hold
  // for bytes outside ASCII.
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(sentence.front())) != 0) << sentence;
  EXPECT_TRUE(sentence.ends_with('.')) << sentence;
  EXPECT_EQ(sentence.find(". "), std::string::npos) << "more than one sentence: " << sentence;
  // The inputs carry system wording on purpose in several cases; this catches a sentence that
  // passes it on.
  EXPECT_EQ(testsupport::errnoWordIn(sentence), std::nullopt) << sentence;
}

// Only put into the expected sentences and handed on as text. fetchFailed gets the log's content
// separately, so nothing has to exist at this path.
constexpr const char* logPath = "/home/u/.local/state/vantrosa-print-setup/20270104-120000.AbCd/installer.log";

// The ERROR lines of installer.log as real fetch runs of the built client
// wrote them: the step's line, then the run's.
std::string failedRun(const std::string& message) {
  // Puts the same message into both ERROR lines, so the last error of the log is the run's own
  // line and still holds the client's words. The SUPPORT line in front stands for ordinary
  // entries, which must not be taken for the error.
  return "SUPPORT:  -------------- Fetching printers --------------  {\"src\":\"fetch.cpp:49\"}\n"
         "ERROR: Could not get URLs to servers: " + message + " {\"src\":\"fetch.cpp:63\"}\n"
         "ERROR: Fetching printers: " + message + " {\"src\":\"main.cpp:110\"}\n";
}

TEST(FetchFailed, SaysWhatHappenedInPlainWords) {
  struct Case {
    const char* what;
    std::string log;
    std::string sentence;
  };
  // The cases that end in the general sentence each lack something different: "No route to host"
  // comes with a URL but no known words, the bare "Could not resolve host: x" has known words but
  // no URL, and the log without an ERROR line has a URL that must not be used. The file in the way
  // needs no URL, as its path is cut out between "cannot replace " and ": another user's file is
  // in the way".
  const Case cases[] = {
      {"a name that does not resolve",
       failedRun("Get \"https://nosuchhost.invalid:9164/servers\": Could not resolve host: nosuchhost.invalid"),
       "The print server nosuchhost.invalid:9164 could not be found: check its address and this computer's network "
       "connection."},
      {"a closed port",
       failedRun("Get \"https://127.0.0.1:9/servers\": Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't "
                 "connect to server"),
       "The print server 127.0.0.1:9 did not accept the connection: check its address and port, and that the print "
       "service is running there."},
      {"no answer over HTTPS",
       failedRun("Get \"https://127.0.0.1:32925/servers\": Connection timed out after 15000 milliseconds"),
       "The print server 127.0.0.1:32925 did not answer in time: check its address, or try again later."},
      {"no answer over HTTP",
       failedRun("Get \"http://127.0.0.1:59945/servers\": Operation timed out after 15000 milliseconds with 0 bytes "
                 "received"),
       "The print server 127.0.0.1:59945 did not answer in time: check its address, or try again later."},
      {"a certificate of an authority not trusted",
       failedRun("Get \"https://127.0.0.1:40447/servers\": SSL certificate problem: unable to get local issuer "
                 "certificate"),
       "The print server 127.0.0.1:40447 could not prove who it is, as this computer does not trust its "
       "certificate: ask your administrator to have this computer trust the print service's certificate authority."},
      {"a self-signed certificate",
       failedRun("Get \"https://127.0.0.1:39791/servers\": SSL certificate problem: self-signed certificate"),
       "The print server 127.0.0.1:39791 could not prove who it is, as this computer does not trust its "
       "certificate: ask your administrator to have this computer trust the print service's certificate authority."},
      {"HTTP 404", failedRun("http://127.0.0.1:36973/servers responded with status code 404"),
       "The print server 127.0.0.1:36973 answered with an error (HTTP 404): try again later, or tell the print "
       "service's administrator."},
      {"HTTP 500", failedRun("https://printsrv.example:9164/servers responded with status code 500"),
       "The print server printsrv.example:9164 answered with an error (HTTP 500): try again later, or tell the print "
       "service's administrator."},
      {"the system's words the rule does not know",
       failedRun("Get \"https://127.0.0.1:9/servers\": Failed to connect to 127.0.0.1 port 9 after 3 ms: No route to "
                 "host"),
       std::string("The printer list could not be fetched: the details are in ") + logPath + "."},
      {"another user's file in the way",
       "ERROR: Error writing full printer data to disk file: cannot replace /tmp/installer-printers.json: another "
       "user's file is in the way (owned by uid 4242); root must remove it {\"src\":\"fetch.cpp:41\"}\n"
       "ERROR: Fetching printers: cannot replace /tmp/installer-printers.json: another user's file is in the way "
       "(owned by uid 4242); root must remove it {\"src\":\"main.cpp:110\"}\n",
       "Another user's file /tmp/installer-printers.json is in the way of the printer list: ask your administrator to "
       "remove it, then try again."},
      {"no error line", "SUPPORT: Configured known host URL: https://h:1 {\"src\":\"fetch.cpp:58\"}\n",
       std::string("The printer list could not be fetched: the details are in ") + logPath + "."},
      {"words of a known failure without the server's URL", "ERROR: Fetching printers: Could not resolve host: x "
                                                             "{\"src\":\"main.cpp:110\"}\n",
       std::string("The printer list could not be fetched: the details are in ") + logPath + "."},
  };
  // The checks in the loop do not stop the test, so one run reports every case that fails, and the
  // trace adds which one it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sentence = plainmessages::fetchFailed(c.log, logPath);
    EXPECT_EQ(sentence, c.sentence);
    expectPlain(sentence);
  }
}

// A run that ends well with an empty list: its servers answered with none,
// or one could not be read.
TEST(NoPrinters, SaysWhyTheListIsEmpty) {
  struct Case {
    const char* what;
    std::string log;
    std::string sentence;
  };
  // The deciding point is whether the log holds an error at all. The first log has none, so the
  // URL in its DEV line is ignored and the service is said to offer nothing. The other two have
  // one and get what fetchFailed makes of it: the HTTP status with its server, or the general
  // sentence for "bad JSON".
  const Case cases[] = {
      {"a service that offers none",
       "DEV: Getting printers from http://127.0.0.1:1/ ... {\"src\":\"fetch.cpp:72\"}\n"
       "SUPPORT: Written printer names \"/tmp/installer-printer-names.txt\" {\"src\":\"fetch.cpp:104\"}\n",
       "The print service offers no printers: ask its administrator which printers it should offer."},
      {"a server's printers that could not be read",
       "ERROR: Could not retrieve printers: http://127.0.0.1:43737/printers responded with status code 500 "
       "{\"src\":\"fetch.cpp:75\"}\n",
       "The print server 127.0.0.1:43737 answered with an error (HTTP 500): try again later, or tell the print "
       "service's administrator."},
      {"an error the rule does not know", "ERROR: Could not retrieve printers: bad JSON {\"src\":\"fetch.cpp:75\"}\n",
       std::string("The printer list could not be fetched: the details are in ") + logPath + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sentence = plainmessages::noPrinters(c.log, logPath);
    EXPECT_EQ(sentence, c.sentence);
    expectPlain(sentence);
  }
}

TEST(QueuesUnreadable, TellsAStoppedSchedulerFromOtherFailures) {
  // Carries ErrSchedulerUnreachable under a text of its own. The sentence has to be chosen by that
  // wrapped error, and the words "Bad file descriptor" must not reach the user.
  const errors::Error unreachable =
      errors::Error::wrap("cannot list the print queues: Bad file descriptor", cupsqueues::ErrSchedulerUnreachable);
  // Has a similar text but wraps nothing, so it stands for a scheduler that answered and turned
  // the request down.
  const errors::Error forbidden("cannot list the print queues: Forbidden");
  struct Case {
    const char* what;
    errors::Error error;
    std::optional<std::string_view> launcherLog;
    std::string sentence;
  };
  // Shared by three cases, because an unreachable scheduler gets the same sentence whether or not
  // there is a launcher log.
  const std::string notRunning =
      "The printing service of this computer (CUPS) is not running: start it (as root: systemctl start cups) or ask "
      "your administrator, then try again.";
  // The third case wraps the error once more, so the cause has to be found through several layers.
  // For the other failure the log's path decides: with one the sentence names it, with nullopt it
  // says that the details follow.
  const Case cases[] = {
      {"not running, with a working folder", unreachable, "/w/launcher.log", notRunning},
      {"not running, without one", unreachable, std::nullopt, notRunning},
      {"not running, under more words", errors::wrap("the queues", unreachable), std::nullopt, notRunning},
      {"another failure, with a working folder", forbidden, "/w/launcher.log",
       "The printing service of this computer (CUPS) could not list its print queues: the details are in "
       "/w/launcher.log."},
      {"another failure, without one", forbidden, std::nullopt,
       "The printing service of this computer (CUPS) could not list its print queues: the details follow."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sentence = plainmessages::queuesUnreadable(c.error, c.launcherLog);
    EXPECT_EQ(sentence, c.sentence);
    expectPlain(sentence);
  }
}

// pkexec's statuses (see rootside/polkit_action_test and the real polkit's
// runs): 126 when the prompt was dismissed, 127 when not authorised or it
// could not ask; any other status is install-as-root's own.
TEST(RightsRefused, TellsACancelledPromptFromARefusal) {
  struct Case {
    int status;
    std::optional<std::string> sentence;
  };
  // 128 + 15 is 143, the status a shell gives for a program ended by signal 15 (SIGTERM). Like 0
  // and 1 it must give no sentence, so that such an end is not told as a refused password.
  const Case cases[] = {
      {126, "The administrator's password was not given, so no printers were installed: start again and enter it "
            "when asked."},
      {127, "Administrator rights were refused or could not be asked for, so no printers were installed: ask your "
            "administrator to install them."},
      {0, std::nullopt},
      {1, std::nullopt},
      {128 + 15, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const std::optional<std::string> sentence = plainmessages::rightsRefused(c.status);
    EXPECT_EQ(sentence, c.sentence);
    // Without a sentence there is nothing to check for form, and dereferencing the empty optional
    // would be undefined.
    if (sentence) expectPlain(*sentence);
  }
}

// The reasons the install run gives for a printer, as the client words them,
// each in a few plain words; anything else points to the run's log.
TEST(InstallFailure, SaysWhyAPrinterGotNoQueueInPlainWords) {
  struct Case {
    const char* reason;
    const char* plain;
  };
  // The start of a reason matters, not just the words in it. The failed command also holds "exit
  // status 1", but it begins with "command ", so it is about the description; "exit status 1" at
  // the very start is lpadmin's end, so the queue was not taken. The last reason matches no rule
  // and gets the general words, without "No space left on device".
  const Case cases[] = {
      {"not tried: the printers' PPDs have taken the run's 4096 bytes",
       "not tried, as this run had used up its time or its size; start again to install it"},
      {"the PPD from \"/usr/libexec/vantrosa/ipp2ppd\" is refused: line 12: *cupsFilter2 runs a program",
       "the printer described itself in a way that is not safe to install"},
      {"command \"/usr/libexec/vantrosa/ipp2ppd\" failed: exit status 1; stderr: Connection refused",
       "its description could not be got from the print server"},
      {"PPD content from command is empty", "its description could not be got from the print server"},
      {"the printer's name holds a control character or line break: \"a\\nb\"",
       "its name or description holds characters that a print queue cannot have"},
      {"the printer has no server URL", "the print service gave no address for it"},
      {"exit status 1", "the printing service of this computer (CUPS) did not take its new queue"},
      {"signal: killed", "the printing service of this computer (CUPS) did not take its new queue"},
      {"exec: \"lpadmin\": executable file not found in $PATH",
       "the printing service of this computer (CUPS) did not take its new queue"},
      {"failed to write PPD: write: No space left on device",
       "it could not be installed; the details are in the install run's log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::string plain = plainmessages::installFailure(c.reason);
    // These are parts of a line that follow the printer's name, in lower case and without a full
    // stop, so expectPlain does not fit here. Only its rule about the system's words is checked,
    // on the next line.
    EXPECT_EQ(plain, c.plain);
    EXPECT_EQ(testsupport::errnoWordIn(plain), std::nullopt);
  }
}

}  // namespace
