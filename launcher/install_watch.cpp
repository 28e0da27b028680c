/*
 * Puts an install run into words and follows it step by step. Each step reaches seen through the
 * observer, which shows starts, reports queues if asked, and stores failure reasons that reason()
 * returns later. The observer holds a pointer to its InstallWatch, so the watch must stay in place
 * and outlive it.
 */
#include "launcher/install_watch.hpp"

#include <fmt/format.h>

#include "launcher/translation.hpp"
#include "support/textfmt/textfmt.hpp"

namespace launcher {

std::string askingText(const std::optional<std::string>& address) {
  // TRANSLATORS: the print server's address as it was typed.
  return address ? fmt::format(fmt::runtime(_("Asking {} for its printers…")), *address)
                 : _("Asking the print service for its printers…");
}

std::string installingText(const handoff::InstallStep& step) {
  // TRANSLATORS: the printer's name, its place among the printers being installed, and their number.
  return fmt::format(fmt::runtime(_("Installing {} ({} of {})")), step.printer, step.number, step.total);
}

std::string outcomeText(const std::vector<Made>& made, const std::vector<NotMade>& notMade) {
  std::string text;
  if (made.empty()) {
    text = _("No printers could be installed.");
  } else {
    // ngettext picks the plural form for the count, and fmt::runtime is needed because a
    // translated format string is not known at compile time.
    text = fmt::format(fmt::runtime(ngettext("{} printer is installed:", "{} printers are installed:", made.size())),
                       made.size());
    for (const Made& each : made) {
      text += "\n    " + each.printer;
      // TRANSLATORS: the name of the print queue a printer was installed as.
      if (each.queue != each.printer) text += fmt::format(fmt::runtime(_(" (queue {})")), each.queue);
    }
  }
  if (!notMade.empty()) {
    // One line break after the sentence that nothing was installed, a blank line after a list of
    // queues.
    text += made.empty() ? "\n" : "\n\n";
    text += ngettext("This printer was not installed:", "These printers were not installed:", notMade.size());
    for (const NotMade& each : notMade) text += "\n    " + each.printer + ": " + each.reason;
  }
  if (!made.empty()) text += std::string("\n\n") + _("To check one, print a test page on it.");
  return text;
}

std::optional<std::string> InstallWatch::reason(const std::string& printer) const {
  const auto found = reasons_.find(printer);
  if (found == reasons_.end()) return std::nullopt;
  return found->second;
}

void InstallWatch::seen(const handoff::InstallStep& step) {
  switch (step.kind) {
    case handoff::InstallStep::Kind::Starting:
      // Once finish() has dropped the window, later starts go to standard error, and only if that
      // is a terminal.
      if (window_) {
        // The bar shows the share of printers already dealt with: starting number 2 of 5 gives (2
        // - 1) * 100 / 5 = 20, and the first gives 0. step.total must not be zero.
        window_->show(installingText(step), static_cast<int>((step.number - 1) * 100 / step.total));
      } else if (steps_.errIsTerminal()) {
        steps_.err() << installingText(step) << '\n';
      }
      break;
    case handoff::InstallStep::Kind::Installed:
      if (sayEachQueue_) {
        // TRANSLATORS: the queue's name, then the printer's in quotes.
        steps_.out() << "vantrosa-print-setup: "
                     << translation::formatted("made the queue {} for {}", step.detail, textfmt::quote(step.printer))
                     << '\n';
      }
      break;
    case handoff::InstallStep::Kind::Failed:
      // A second failure of the same printer replaces the earlier reason. The reason is only
      // stored here, not shown.
      reasons_.insert_or_assign(step.printer, step.detail);
      break;
  }
}

}  // namespace launcher
