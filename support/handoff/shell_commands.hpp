#pragma once

// The hand-off contract for the launcher's shell, as subcommands of its
// helper program (launcher/setup_helper.cpp), so that the shell keeps no copy
// of a path or a rule. Every answer comes from the module the client and the
// picker are built on.
//
//   paths            the four fixed paths, each ended by a NUL
//                    byte: names file, printers file,
//                    selection file, done flag.
//   lines            the lines the picker lists from the names
//                    file (read as the picker reads it), in
//                    its order, duplicates kept, each ended
//                    by a line feed.
//   show-lines       lines on standard input, one a line, each
//                    written with its control characters and
//                    line breaks escaped (\r, \x1b, \u2028):
//                    a listing for a person to read, where a
//                    printer's text cannot forge a line.
//   printers         names-file lines on standard input (a
//                    carriage return before the line feed is
//                    dropped, as the install run drops it);
//                    for every line that names a printer,
//                    three fields each ended by a NUL byte:
//                    the line, the printer's name and its
//                    queue's name.
//   write-selection  chosen lines on standard input, one a
//                    line; puts the selection file the
//                    picker's OK would write in place (a new
//                    file renamed over the path) and writes
//                    the same text on standard output.
//   queues           names-file lines on standard input, as
//                    for printers; for every line that names
//                    a printer, its name and whether the
//                    local scheduler now has its queue, "yes"
//                    or "no", each ended by a NUL byte. The
//                    queues are read over IPP and compared by
//                    name here: a queue name is never handed
//                    to a program, where one such as "-l"
//                    would be read as an option.
//   order-selection  chosen lines on standard input, one a
//                    line; writes the text that
//                    write-selection would put in place, and
//                    nothing else.
//   check-own PATH   succeeds when PATH is a regular file of
//                    this user's own, not a link, with one
//                    link and within the selection file's
//                    limit: an answer no one else can have
//                    given.
//
// Exit status 0 on success, 1 with the reason on standard error
// ("setup-helper: REASON"). Text that is not valid UTF-8 is refused, as the picker refuses
// such a names file.

#include <optional>
#include <string>
#include <vector>

namespace handoff::shell {

// The subcommands above, for a usage message.
inline constexpr const char* usage = "paths | lines | show-lines | printers | queues | order-selection | write-selection | check-own PATH";

// Runs the subcommand that `args` names (its name first, then its
// arguments) and gives its exit status, or nothing when `args` names none of
// the subcommands above.
std::optional<int> run(const std::vector<std::string>& args);

}  // namespace handoff::shell
