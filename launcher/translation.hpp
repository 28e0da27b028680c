#pragma once

#include <libintl.h>

#include <filesystem>
#include <string>
#include <utility>

#include <fmt/format.h>

// The launcher's messages in the user's language: gettext's catalogs of the
// text domain vantrosa-print-setup. _("...") gives a message's translation
// (the message itself when there is none); N_("...") only marks a message
// for po/update-template.cmake, for a table that is translated where it is
// shown.
#define _(message) ::gettext(message)
#define N_(message) message

namespace translation {

inline constexpr const char* textDomain = "vantrosa-print-setup";

// Takes the user's language from the locale variables (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG) and has _() read the catalogs under `catalogs` (laid
// out as share/locale) in UTF-8. Only the messages' and the characters'
// categories change: numbers are read and written as in the C locale, which
// the client's and the hand-off files' formats assume. A locale that this
// machine lacks, or a folder without catalogs, leaves the messages in
// English.
void useUsersLanguage(const std::filesystem::path& catalogs);

// The translation of `message`, a format string, with `arguments` in its
// {}: a translator sees the whole sentence, never its pieces.
template <typename... Arguments>
std::string formatted(const char* message, Arguments&&... arguments) {
  return fmt::format(fmt::runtime(::gettext(message)), std::forward<Arguments>(arguments)...);
}

}  // namespace translation
