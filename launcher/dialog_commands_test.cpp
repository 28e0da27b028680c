/*
 * Checks the exact argument lists of the outcome dialog and the address prompt for both programs,
 * then the line wrapping on its own. No dialog is opened: the functions only return vectors, which
 * are compared element by element, so a changed order or a split argument fails. The prompt cases
 * use the real promptColumns, while the wrapping cases use a width of 10 to stay readable.
 */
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
  // The tags in the text must arrive unescaped in all four cases. The heading is "Success!" even
  // for the errors, which shows that the kind changes only the dialog's option and not the words.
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

// The retry's question: the reason, a blank line, the question.
const std::string longQuestion =
    "The printer list could not be fetched from print_srv.example:9164: the print server did not answer\n\n"
    "Address of the print server: its host name, with the port after a colon when it is not the usual one";
// The first line is exactly 70 characters long, the full promptColumns, so it also tests the limit
// itself. The third has 65, and " colon" would make it 71.
const std::string longQuestionLines =
    "The printer list could not be fetched from print_srv.example:9164: the\n"
    "print server did not answer\n\n"
    "Address of the print server: its host name, with the port after a\n"
    "colon when it is not the usual one";
const std::string longQuestionShown =
    "The printer list could not be fetched from print__srv.example:9164: the\n"
    "print server did not answer\n\n"
    "Address of the print server: its host name, with the port after a\n"
    "colon when it is not the usual one";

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
  // "C:\\n" in the source is a backslash followed by an n, not a line break, so zenity must get
  // two backslashes. The offered address keeps its single underscore in every case, because only
  // the question is escaped.
  const Case cases[] = {
      {"zenity doubles underscores and backslashes", Program::Zenity, "from h_9: C:\\n",
       {"zenity", "--entry", "--title=Vantrosa Print Setup", "--width=520", "--text=from h__9: C:\\\\n",
        "--entry-text=h_9"}},
      {"kdialog takes it as it is", Program::Kdialog, "from h_9: C:\\n",
       {"kdialog", "--title", "Vantrosa Print Setup", "--inputbox", "from h_9: C:\\n", "h_9"}},
      {"a question like an option", Program::Kdialog, "--help",
       {"kdialog", "--title", "Vantrosa Print Setup", "--inputbox", "--help", "h_9"}},
      // Broken before the underscores are doubled: the line is as long as it shows.
      {"zenity, a long question in lines", Program::Zenity, longQuestion,
       {"zenity", "--entry", "--title=Vantrosa Print Setup", "--width=520", "--text=" + longQuestionShown,
        "--entry-text=h_9"}},
      {"kdialog, a long question in lines", Program::Kdialog, longQuestion,
       {"kdialog", "--title", "Vantrosa Print Setup", "--inputbox", longQuestionLines, "h_9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The offered address is the same for all cases; only the program and the question vary.
    EXPECT_THAT(dialogs::addressPrompt(c.program, "h_9", c.question), ElementsAreArray(c.argv));
  }
}

// Lines are broken at the last space that keeps them within the width,
// counting characters rather than bytes; breaks already in the text stay.
TEST(WrapToColumns, BreaksLinesAtSpacesWithinTheWidth) {
  struct Case {
    const char* what;
    std::string text;
    std::string wrapped;
  };
  // The expected breaks follow from the width of 10. "ab cd ef" has 8 characters and " gh" would
  // make 11. The long word is cut after "bcdefghijk", and its rest "lmnopq" still has room for "
  // r". The umlaut line has 10 characters in 19 bytes, so counting bytes would break it.
  const Case cases[] = {
      {"a short line stays", "abc def", "abc def"},
      {"a line of exactly the width stays", "abcd efghi", "abcd efghi"},
      {"one character more breaks at the last space", "abcd efghij", "abcd\nefghij"},
      {"several breaks", "ab cd ef gh ij kl mn op", "ab cd ef\ngh ij kl\nmn op"},
      {"the text's own breaks and blank lines stay", "ab\n\ncd ef gh ij", "ab\n\ncd ef gh\nij"},
      {"a word longer than a line is cut at the width", "a bcdefghijklmnopq r", "a\nbcdefghijk\nlmnopq r"},
      {"umlauts count as one character", "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f \xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xc3\xa4",
       "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f \xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xc3\xa4"},
      {"a long word is never cut inside a character", "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4",
       "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\n\xc3\xa4"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The 10 is the width the table was written for; changing it means working out the expected
    // breaks again.
    EXPECT_EQ(dialogs::wrapToColumns(c.text, 10), c.wrapped);
  }
}

}  // namespace
