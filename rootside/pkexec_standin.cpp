// A stand-in for pkexec in tests, installed set-user-ID root under the name
// pkexec: it grants every request without asking, and otherwise does what
// pkexec does to the program it runs. It records the environment it was
// given (one variable a line) in the file named by its own path with
// ".environment" appended, then clears the environment but for the few
// variables pkexec keeps, sets PKEXEC_UID to the caller's user id, and runs
// its arguments (an absolute program path first) as root in root's home.
// PKEXEC_STANDIN_STATUS, when set, is the status it ends with instead, as a
// refused or dismissed request (126, 127) does.

#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return 127;
  {
    std::ofstream record(std::string(self, static_cast<size_t>(length)) + ".environment", std::ios::trunc);
    for (char** entry = environ; *entry != nullptr; ++entry) record << *entry << '\n';
  }
  if (const char* status = std::getenv("PKEXEC_STANDIN_STATUS"); status != nullptr) return std::atoi(status);
  if (argc < 2 || argv[1][0] != '/') {
    std::fprintf(stderr, "pkexec stand-in: an absolute program path is needed\n");
    return 127;
  }

  // What pkexec keeps of the caller's environment (DISPLAY and XAUTHORITY
  // only for actions that allow a GUI, which ours does not).
  std::vector<std::string> kept;
  for (const char* name : {"SHELL", "LANG", "LINGUAS", "LANGUAGE", "LC_COLLATE", "LC_CTYPE", "LC_MESSAGES",
                           "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_ALL", "TERM", "COLORTERM"}) {
    if (const char* value = std::getenv(name); value != nullptr) kept.push_back(std::string(name) + "=" + value);
  }
  const uid_t caller = getuid();
  if (setgroups(0, nullptr) != 0 || setresgid(0, 0, 0) != 0 || setresuid(0, 0, 0) != 0) {
    std::perror("pkexec stand-in: becoming root");
    return 127;
  }
  clearenv();
  for (std::string& variable : kept) putenv(variable.data());
  setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
  setenv("USER", "root", 1);
  setenv("LOGNAME", "root", 1);
  setenv("HOME", "/root", 1);
  setenv("PKEXEC_UID", std::to_string(caller).c_str(), 1);
  if (chdir("/root") != 0 && chdir("/") != 0) return 127;
  execv(argv[1], argv + 1);
  std::perror("pkexec stand-in: exec");
  return 127;
}
