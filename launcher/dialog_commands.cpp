/*
 * Builds the argument lists for zenity and kdialog, the program's name first, and leaves running
 * them to the caller. Text is prepared differently for each dialog: zenity's error and outcome
 * dialogs switch markup off and take it raw, its progress window and list get it escaped, and the
 * address prompt is wrapped first and then, for zenity alone, has its special characters doubled.
 * The wrapping counts UTF-8 characters, not bytes, through the small helpers above wrapToColumns.
 */
#include "launcher/dialog_commands.hpp"

#include <algorithm>

#include "launcher/translation.hpp"
#include "support/textfmt/textfmt.hpp"

namespace dialogs {

// --no-markup lets the text go in unescaped; passing it through asMarkup as well would show the
// user "&amp;" for "&".
std::vector<std::string> errorDialog(const std::string& text) {
  return {"zenity", "--error", "--no-markup", std::string("--title=") + launcher::windowTitle, "--text=" + text};
}

std::vector<std::string> outcomeDialog(Program program, launcher::OutcomeKind kind, const std::string& heading,
                                       const std::string& text, const std::string& icon) {
  const bool info = kind == launcher::OutcomeKind::Info;
  if (program == Program::Zenity) {
    // Heading and text are joined to their options by "=", so one that starts with a dash cannot
    // be taken for an option of its own.
    return {"zenity", info ? "--info" : "--error", "--no-markup", "--title=" + heading, "--text=" + text,
            "--window-icon=" + icon};
  }
  return {"kdialog", "--title", heading, info ? "--msgbox" : "--error", text, "--icon", icon};
}

namespace {

// zenity shows a list's text as markup.
std::string asMarkup(const std::string& text) {
  // The ampersand goes first: replaced last, it would also change the "&" of the entities just
  // written, turning "<" into "&amp;lt;".
  return textfmt::replaceAll(textfmt::replaceAll(textfmt::replaceAll(text, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
}

}  // namespace

std::vector<std::string> progressDialog(const std::string& text, bool pulsing) {
  std::vector<std::string> argv{"zenity", "--progress", std::string("--title=") + launcher::windowTitle, "--width=460",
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
    // The first column, with an empty title, holds the radio buttons. The queue names are
    // therefore in column 2, the one that --print-column returns.
    argv = {"zenity", "--list", "--radiolist", std::string("--title=") + launcher::windowTitle, "--text=" + asMarkup(text),
            "--width=520", "--height=420", "--column=", std::string("--column=") + _("Queue"), "--print-column=2",
            std::string("--ok-label=") + _("Print a test page"), std::string("--cancel-label=") + _("Close")};
    // Each row is a button state and a name. The first queue is recognised by its name, so a
    // repeat of that name would be marked as well; with no queues the loop never reaches front().
    for (const std::string& queue : queues) argv.insert(argv.end(), {queue == queues.front() ? "TRUE" : "FALSE", queue});
    return argv;
  }
  argv = {"kdialog", "--title", launcher::windowTitle, "--ok-label", _("Print a test page"), "--cancel-label", _("Close"),
          "--radiolist", text};
  // kdialog takes three arguments for each entry: the tag it prints when the entry is chosen, the
  // label it shows, and the state. The queue name serves as both tag and label.
  for (const std::string& queue : queues) argv.insert(argv.end(), {queue, queue, queue == queues.front() ? "on" : "off"});
  return argv;
}

std::vector<std::string> addressPrompt(Program program, const std::string& offered, const std::string& question) {
  // Wrapped before anything is doubled, so that the width counts the characters shown and not the
  // escapes.
  const std::string lines = wrapToColumns(question, promptColumns);
  if (program == Program::Kdialog) return {"kdialog", "--title", launcher::windowTitle, "--inputbox", lines, offered};
  // zenity reads the question's backslashes as escapes and an underscore as
  // the mark of the next letter's shortcut key: both are doubled to show as
  // written.
  const std::string shown = textfmt::replaceAll(textfmt::replaceAll(lines, "\\", "\\\\"), "_", "__");
  return {"zenity",
          "--entry",
          std::string("--title=") + launcher::windowTitle,
          "--width=" + std::to_string(promptWidth),
          "--text=" + shown,
          "--entry-text=" + offered};
}

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character.
bool continuesCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !continuesCharacter(c); }));
}

// `word` in pieces of at most `columns` characters, never inside one.
std::vector<std::string_view> piecesOf(std::string_view word, std::size_t columns) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t counted = 0;
  for (std::size_t at = 0; at < word.size(); ++at) {
    if (continuesCharacter(word[at])) continue;
    // Checked only at a character's first byte, so the cut falls in front of a whole character.
    // With 10 columns, "bcdefghijklmnopq" gives "bcdefghijk" and "lmnopq".
    if (counted == columns) {
      pieces.push_back(word.substr(start, at - start));
      start = at;
      counted = 0;
    }
    ++counted;
  }
  // The rest is added even when empty: an empty word must give one empty piece, or wrapToColumns
  // would lose repeated spaces.
  pieces.push_back(word.substr(start));
  return pieces;
}

}  // namespace

std::string wrapToColumns(std::string_view text, std::size_t columns) {
  std::string out;
  std::size_t lineStart = 0;
  while (true) {
    const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
    const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    std::size_t used = 0;
    bool lineEmpty = true;
    std::size_t wordStart = 0;
    // The end of the line counts as a word start too, so an empty line is still handled and a
    // space at the line's end is followed by an empty word instead of being dropped.
    while (wordStart <= line.size()) {
      const std::size_t wordEnd = std::min(line.find(' ', wordStart), line.size());
      for (std::string_view piece : piecesOf(line.substr(wordStart, wordEnd - wordStart), columns)) {
        const std::size_t length = characters(piece);
        // A flag and not used == 0: after a leading space the first piece is empty and used is
        // still 0, yet the next piece needs its space.
        if (lineEmpty) {
          lineEmpty = false;
        } else if (used + 1 + length <= columns) {
          out += ' ';
          ++used;
        } else {
          // The break takes the place of the space. At 10 columns "abcd efghi" fits, as 4 + 1 + 5
          // = 10, but "abcd efghij" needs 11 and breaks. Pieces of one cut word also part here and
          // never get a space between them, because each piece before the last fills its line.
          out += '\n';
          used = 0;
        }
        out += piece;
        used += length;
      }
      wordStart = wordEnd + 1;
    }
    // A text that ends in a line break goes round once more with an empty line, so that break is
    // kept.
    if (lineEnd == text.size()) return out;
    out += '\n';
    lineStart = lineEnd + 1;
  }
}

}  // namespace dialogs
