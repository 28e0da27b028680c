#include "launcher/translation.hpp"

#include <clocale>

namespace translation {

void useUsersLanguage(const std::filesystem::path& catalogs) {
  // setlocale leaves a category as it was when the user's locale is not on
  // this machine: the C locale, whose messages are the English ones.
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
  ::bindtextdomain(textDomain, catalogs.c_str());
  ::bind_textdomain_codeset(textDomain, "UTF-8");
  ::textdomain(textDomain);
}

}  // namespace translation
