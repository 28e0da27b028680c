#include "launcher/dialog_commands.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using dialogs::Program;
using ::testing::ElementsAreArray;

TEST(OutcomeDialog, IsTheInstallRunsOwnDialogInEitherProgram) {
  struct Case {
    const char* what;
    Program program;
    launcher::OutcomeKind kind;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"zenity, success", Program::Zenity, launcher::OutcomeKind::Info,
       {"zenity", "--info", "--no-markup", "--title=Success!", "--text=<b>1</b> printer", "--window-icon=/p/icon.png"}},
      {"zenity, error", Program::Zenity, launcher::OutcomeKind::Error,
       {"zenity", "--error", "--no-markup", "--title=Success!", "--text=<b>1</b> printer", "--window-icon=/p/icon.png"}},
      {"kdialog, success", Program::Kdialog, launcher::OutcomeKind::Info,
       {"kdialog", "--title", "Success!", "--msgbox", "<b>1</b> printer", "--icon", "/p/icon.png"}},
      {"kdialog, error", Program::Kdialog, launcher::OutcomeKind::Error,
       {"kdialog", "--title", "Success!", "--error", "<b>1</b> printer", "--icon", "/p/icon.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(dialogs::outcomeDialog(c.program, c.kind, "Success!", "<b>1</b> printer", "/p/icon.png"),
                ElementsAreArray(c.argv));
  }
}

// The question shows as written: zenity's escapes and shortcut marks are
// doubled, kdialog takes the text as it is; a text that looks like an option
// stays one argument.
TEST(AddressPrompt, ShowsTheQuestionAsWrittenAndOffersTheAddress) {
  struct Case {
    const char* what;
    Program program;
    std::string question;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"zenity doubles underscores and backslashes", Program::Zenity, "from h_9: C:\\n",
       {"zenity", "--entry", "--title=Vantrosa Print Setup", "--text=from h__9: C:\\\\n", "--entry-text=h_9"}},
      {"kdialog takes it as it is", Program::Kdialog, "from h_9: C:\\n",
       {"kdialog", "--title", "Vantrosa Print Setup", "--inputbox", "from h_9: C:\\n", "h_9"}},
      {"a question like an option", Program::Kdialog, "--help",
       {"kdialog", "--title", "Vantrosa Print Setup", "--inputbox", "--help", "h_9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(dialogs::addressPrompt(c.program, "h_9", c.question), ElementsAreArray(c.argv));
  }
}

}  // namespace
