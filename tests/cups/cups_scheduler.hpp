#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/errors/error.hpp"
#include "tests/support/temp_dir.hpp"

// A private cupsd for tests: its own port on 127.0.0.1 and every folder it
// writes (configuration, spool, state, cache, logs) in one temporary folder,
// so tests never touch the machine's CUPS. Needs root, as cupsd does.
namespace cupstest {

class Scheduler {
 public:
  // Starts cupsd in the foreground and waits until it answers. The folder
  // goes under TMPDIR, else /tmp. With `localSocket` it also listens there,
  // for programs that use the system's scheduler at its usual socket (the
  // caller makes that path its own first, in a private mount namespace);
  // its state, with the root certificate certs/0, is then beside it, where
  // the CUPS library running as root looks for it.
  static errors::Result<std::unique_ptr<Scheduler>> start(const std::string& localSocket = "");

  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  // Stops cupsd (SIGTERM, then waits for it) and removes its folder.
  ~Scheduler();

  // "127.0.0.1:PORT", the value for CUPS_SERVER.
  const std::string& server() const { return server_; }

  // Points this process, and so every child it starts from now on (lpadmin,
  // lpstat, lpoptions), at this scheduler through CUPS_SERVER.
  void exportServer() const;

  // The queues' names as lpstat lists them.
  std::vector<std::string> queues() const;

  // The queue's options and attributes as "lpoptions -p QUEUE" prints them
  // (device-uri, printer-info, printer-location, ...), or nothing when the
  // queue does not exist.
  std::optional<std::map<std::string, std::string>> queueOptions(const std::string& queue) const;

  // The device URI as "lpstat -v QUEUE" reports it, or nothing.
  std::optional<std::string> deviceURI(const std::string& queue) const;

  // Removes every queue, so that one scheduler can serve several tests.
  void removeAllQueues() const;

  // The scheduler's error log, for failure messages, and where it is.
  std::string errorLog() const;
  std::string errorLogPath() const;

  pid_t pid() const { return pid_; }

 private:
  Scheduler(std::unique_ptr<testsupport::TempDir> folder, std::string server, pid_t pid)
      : folder_(std::move(folder)), server_(std::move(server)), pid_(pid) {}

  // Declared first, so that it goes after cupsd has stopped.
  std::unique_ptr<testsupport::TempDir> folder_;
  std::string server_;
  pid_t pid_;
};

// The system's own scheduler paths made this test's: empty tmpfs folders on
// /run/cups (where the system scheduler's socket is) and /var/log, and an
// empty client.conf over /etc/cups/client.conf, so that a program that uses
// the system's scheduler (root's lpadmin, which is given no CUPS_SERVER)
// reaches a Scheduler started with `systemSocket`. Only in a private mount
// namespace (the tests run through scripts/with-private-tmp). Ending it
// undoes the mounts and removes a /run/cups folder made for them; stop the
// scheduler first.
class OwnSystemPaths {
 public:
  static constexpr const char* systemSocket = "/run/cups/cups.sock";

  // `scratch` holds the empty client.conf.
  static errors::Result<std::unique_ptr<OwnSystemPaths>> make(const std::string& scratch);

  OwnSystemPaths(const OwnSystemPaths&) = delete;
  OwnSystemPaths& operator=(const OwnSystemPaths&) = delete;
  ~OwnSystemPaths();

 private:
  static constexpr const char* runCups = "/run/cups";
  static constexpr const char* varLog = "/var/log";
  static constexpr const char* clientConf = "/etc/cups/client.conf";

  explicit OwnSystemPaths(bool madeRunCups) : madeRunCups_(madeRunCups) {}

  bool madeRunCups_;
  std::vector<const char*> mounted_;
};

// Parses lpoptions' "key=value key='value with spaces' flag" line.
std::map<std::string, std::string> parseOptions(const std::string& line);

}  // namespace cupstest
