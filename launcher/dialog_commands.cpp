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

std::vector<std::string> addressPrompt(Program program, const std::string& offered, const std::string& question) {
  if (program == Program::Kdialog) return {"kdialog", "--title", title, "--inputbox", question, offered};
  // zenity reads the question's backslashes as escapes and an underscore as
  // the mark of the next letter's shortcut key: both are doubled to show as
  // written.
  const std::string shown = textfmt::replaceAll(textfmt::replaceAll(question, "\\", "\\\\"), "_", "__");
  return {"zenity", "--entry", std::string("--title=") + title, "--text=" + shown, "--entry-text=" + offered};
}

}  // namespace dialogs
