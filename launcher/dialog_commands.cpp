#include "launcher/dialog_commands.hpp"

#include "support/textfmt/textfmt.hpp"

namespace dialogs {

std::vector<std::string> errorDialog(const std::string& text) {
  return {"zenity", "--error", "--no-markup", std::string("--title=") + title, "--text=" + text};
}

std::vector<std::string> outcomeDialog(Program program, launcher::OutcomeKind kind, const std::string& heading,
                                       const std::string& text, const std::string& icon) {
  const bool info = kind == launcher::OutcomeKind::Info;
  if (program == Program::Zenity) {
    return {"zenity", info ? "--info" : "--error", "--no-markup", "--title=" + heading, "--text=" + text,
            "--window-icon=" + icon};
  }
  return {"kdialog", "--title", heading, info ? "--msgbox" : "--error", text, "--icon", icon};
}

namespace {

// zenity shows a list's text as markup.
std::string asMarkup(const std::string& text) {
  return textfmt::replaceAll(textfmt::replaceAll(textfmt::replaceAll(text, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
}

}  // namespace

std::vector<std::string> progressDialog(const std::string& text, bool pulsing) {
  std::vector<std::string> argv{"zenity", "--progress", std::string("--title=") + title, "--width=460",
                                "--text=" + asMarkup(text)};
  if (pulsing) {
    argv.emplace_back("--pulsate");
  } else {
    argv.emplace_back("--no-cancel");
  }
  return argv;
}

std::vector<std::string> testPageChooser(Program program, const std::string& text,
                                         const std::vector<std::string>& queues) {
  std::vector<std::string> argv;
  if (program == Program::Zenity) {
    argv = {"zenity", "--list", "--radiolist", std::string("--title=") + title, "--text=" + asMarkup(text),
            "--width=520", "--height=420", "--column=", "--column=Queue", "--print-column=2",
            "--ok-label=Print a test page", "--cancel-label=Close"};
    for (const std::string& queue : queues) argv.insert(argv.end(), {queue == queues.front() ? "TRUE" : "FALSE", queue});
    return argv;
  }
  argv = {"kdialog", "--title", title, "--ok-label", "Print a test page", "--cancel-label", "Close", "--radiolist",
          text};
  for (const std::string& queue : queues) argv.insert(argv.end(), {queue, queue, queue == queues.front() ? "on" : "off"});
  return argv;
}

std::vector<std::string> addressPrompt(Program program, const std::string& offered, const std::string& question) {
  if (program == Program::Kdialog) return {"kdialog", "--title", title, "--inputbox", question, offered};
  // zenity reads the question's backslashes as escapes and an underscore as
  // the mark of the next letter's shortcut key: both are doubled to show as
  // written.
  const std::string shown = textfmt::replaceAll(textfmt::replaceAll(question, "\\", "\\\\"), "_", "__");
  return {"zenity", "--entry", std::string("--title=") + title, "--text=" + shown, "--entry-text=" + offered};
}

}  // namespace dialogs
