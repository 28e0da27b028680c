#include "launcher/zenity_progress.hpp"

#include <sys/socket.h>

#include <cerrno>

#include "launcher/dialog_commands.hpp"
#include "support/textfmt/textfmt.hpp"

namespace launcher {

std::unique_ptr<ZenityProgress> ZenityProgress::open(const std::string& text, bool pulsing) {
  // A socket rather than a pipe: a window closed early makes a send fail
  // instead of ending the launcher by SIGPIPE.
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
  fileio::UniqueFd ours(ends[0]);
  const fileio::UniqueFd theirs(ends[1]);
  process::Command command{.argv = dialogs::progressDialog(text, pulsing)};
  command.in = process::FdInput{theirs.get()};
  command.out = process::Discard{};
  command.err = process::Discard{};
  auto started = process::start(command);
  if (!started) return nullptr;
  ::shutdown(ours.get(), SHUT_RD);
  auto window = std::make_unique<ZenityProgress>(std::move(*started), std::move(ours));
  window->show(text, 0);
  return window;
}

void ZenityProgress::show(const std::string& text, int percent) {
  // zenity reads a "#" line's backslashes as escapes.
  send("# " + textfmt::replaceAll(text, "\\", "\\\\") + "\n" + std::to_string(percent) + "\n");
}

bool ZenityProgress::closedByTheUser() {
  // Cancel and the window's close button end zenity with 1; a zenity that
  // could not show its window ends otherwise, and the step goes on unseen.
  const auto ended = zenity_.finished();
  return ended && ended->has_value() && (*ended)->exited && (*ended)->code == 1;
}

void ZenityProgress::send(const std::string& line) {
  std::string_view rest(line);
  while (!rest.empty()) {
    const ssize_t sent = ::send(input_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
}

}  // namespace launcher
