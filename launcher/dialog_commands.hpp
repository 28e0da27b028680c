#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/steps.hpp"

// The command lines of the dialogs the launcher shows, for zenity or, where
// only it is there, kdialog.
namespace dialogs {

enum class Program { Zenity, Kdialog };

// A failure, in zenity's error dialog.
std::vector<std::string> errorDialog(const std::string& text);

// The install run's outcome as its own dialog shows it, with the client's icon.
std::vector<std::string> outcomeDialog(Program program, launcher::OutcomeKind kind, const std::string& heading,
                                       const std::string& text, const std::string& icon);

// zenity's progress window starting with `text`; a pulsing one (for a step
// of no known length) has a Cancel, a stepping one none.
std::vector<std::string> progressDialog(const std::string& text, bool pulsing);

// The outcome `text` above a list of the new `queues`, the first chosen, to
// pick one for a test page or close.
std::vector<std::string> testPageChooser(Program program, const std::string& text,
                                         const std::vector<std::string>& queues);

// The address prompt, pre-filled with `offered`; the question shows as
// written, broken into lines of at most promptColumns characters, in a
// window of promptWidth pixels.
std::vector<std::string> addressPrompt(Program program, const std::string& offered, const std::string& question);

// Neither zenity's nor kdialog's input box wraps its text: a one-line
// question (and after a failed try, the reason above it) widens the window
// beyond a small screen and pushes its buttons off it. Lines this long fit
// promptWidth in the desktop's usual fonts.
inline constexpr std::size_t promptColumns = 70;
inline constexpr int promptWidth = 520;

// `text` with its lines broken at spaces so that none is longer than
// `columns` characters (UTF-8 sequences count as one); the line breaks it
// has stay, and a word longer than a line is cut at the width.
std::string wrapToColumns(std::string_view text, std::size_t columns);

}  // namespace dialogs
