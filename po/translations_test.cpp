// The translations as they ship: the desktop entry, the polkit action as
// `cmake --install` writes it and the AppStream description hold every
// language's texts beside the English ones, the compiled catalogs are sound,
// the catalogs translate every text of the sources and keep the launcher's
// placeholders, and a program that binds the text domain gets the German
// text under a German locale and the English one under the C locale.

#include <libintl.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/process/process.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_captured.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testfiles::readFile;

const fs::path sourceDir = VANTROSA_SOURCE_DIR;
const fs::path binaryDir = VANTROSA_BINARY_DIR;
const fs::path localeDir = VANTROSA_LOCALE_DIR;
const std::string textDomain = VANTROSA_TEXT_DOMAIN;

// The English texts, as the sources hold them.
const std::string englishName = "Vantrosa Print Setup";
const std::string englishComment = "Add the printers of a Vantrosa print service to this computer";
const std::string englishActionDescription = "Install printers of the Vantrosa print service";

// What each catalog says for three of those texts.
struct Language {
  std::string code;
  std::string name;
  std::string comment;
  std::string actionDescription;
};

const std::vector<Language> languages = {
    {"de", "Vantrosa-Druckereinrichtung", "Drucker eines Vantrosa-Druckdienstes zu diesem Rechner hinzufügen",
     "Drucker des Vantrosa-Druckdienstes installieren"},
    {"fr", "Configuration des imprimantes Vantrosa",
     "Ajouter à cet ordinateur les imprimantes d’un service d’impression Vantrosa",
     "Installer des imprimantes du service d’impression Vantrosa"},
    {"es", "Configuración de impresoras Vantrosa",
     "Añadir a este equipo las impresoras de un servicio de impresión Vantrosa",
     "Instalar impresoras del servicio de impresión Vantrosa"},
};

const Language& languageCoded(const std::string& code) {
  for (const Language& language : languages) {
    if (language.code == code) return language;
  }
  throw std::invalid_argument("no language " + code);
}

using testsupport::Finished;

Finished runProgram(const std::vector<std::string>& argv) {
  process::Command command;
  command.argv = argv;
  command.timeout = std::chrono::minutes(2);
  Finished finished = testsupport::runCaptured(command);
  if (!finished.exit.success()) finished.out += "\n" + finished.exit.describe();
  return finished;
}

fs::path compiledCatalog(const std::string& language) {
  return localeDir / language / "LC_MESSAGES" / (textDomain + ".mo");
}

// A folder of the test's own, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "vantrosa-translations.XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(Translations, DesktopEntryHasEveryLanguagesNameCommentAndSearchWordsAndIsValid) {
  const fs::path entry = binaryDir / "launcher/vantrosa-print-setup.desktop";
  const std::vector<std::string> lines = testfiles::lines(readFile(entry));
  ASSERT_THAT(lines, testing::Contains("Name=" + englishName)) << entry;
  EXPECT_THAT(lines, testing::Contains("Comment=" + englishComment));
  for (const Language& language : languages) {
    SCOPED_TRACE(language.code);
    EXPECT_THAT(lines, testing::Contains("Name[" + language.code + "]=" + language.name));
    EXPECT_THAT(lines, testing::Contains("Comment[" + language.code + "]=" + language.comment));
    EXPECT_THAT(lines, testing::Contains(testing::StartsWith("Keywords[" + language.code + "]=")));
  }
  const Finished validated = runProgram({"desktop-file-validate", entry.string()});
  EXPECT_TRUE(validated.exit.success()) << validated.out;
  EXPECT_EQ(validated.out, "");
}

TEST(Translations, InstalledPolkitActionHasEveryLanguagesDescriptionAndMessage) {
  const ScratchFolder scratch;
  ASSERT_FALSE(scratch.path().empty()) << "mkdtemp: " << std::strerror(errno);
  const fs::path prefix = scratch.path() / "prefix";
  const Finished installed = runProgram({VANTROSA_CMAKE_COMMAND, "-DCMAKE_INSTALL_PREFIX=" + prefix.string(), "-P",
                                         (binaryDir / "rootside/cmake_install.cmake").string()});
  ASSERT_TRUE(installed.exit.success()) << installed.out;
  const std::string action =
      readFile(prefix / "share/polkit-1/actions/com.brindlex.vantrosa-print-setup.policy");
  ASSERT_THAT(action, HasSubstr("<description>" + englishActionDescription + "</description>"));
  // The translated template is configured like the English one.
  EXPECT_THAT(action, HasSubstr(">" + (prefix / "libexec/vantrosa/install-as-root").string() + "</annotate>"));
  EXPECT_THAT(action, Not(HasSubstr("@INSTALL_AS_ROOT_PATH@")));
  for (const Language& language : languages) {
    SCOPED_TRACE(language.code);
    const std::string lang = "xml:lang=\"" + language.code + "\"";
    EXPECT_THAT(action, HasSubstr("<description " + lang + ">" + language.actionDescription + "</description>"));
    EXPECT_THAT(action, HasSubstr("<message " + lang + ">"));
  }
}

TEST(Translations, MetainfoHasEveryLanguagesSummaryAndParagraphs) {
  const std::string metainfo = readFile(binaryDir / "packaging/debian/com.brindlex.VantrosaPrintSetup.metainfo.xml");
  ASSERT_THAT(metainfo, HasSubstr("<summary>" + englishComment + "</summary>"));
  for (const Language& language : languages) {
    SCOPED_TRACE(language.code);
    const std::string lang = "xml:lang=\"" + language.code + "\"";
    EXPECT_THAT(metainfo, HasSubstr("<summary " + lang + ">" + language.comment + "</summary>"));
    EXPECT_THAT(metainfo, HasSubstr("<p " + lang + ">"));
  }
  // The maker's name is the same in every language.
  EXPECT_THAT(metainfo, Not(HasSubstr("<developer_name xml:lang")));
}

TEST(Translations, CompiledCatalogsAreSoundAndForTheirLanguage) {
  for (const Language& language : languages) {
    SCOPED_TRACE(language.code);
    const fs::path catalog = compiledCatalog(language.code);
    ASSERT_TRUE(fs::exists(catalog)) << catalog;
    // The catalog read back, and checked as msgfmt checks a source catalog.
    const Finished decompiled = runProgram({"msgunfmt", catalog.string()});
    ASSERT_TRUE(decompiled.exit.success()) << decompiled.out;
    process::Command check;
    check.argv = {"msgfmt", "--check", "-o", "/dev/null", "-"};
    check.in = process::DataInput{decompiled.out};
    std::string complaints;
    check.err = process::captureInto(complaints);
    const auto checked = process::run(check);
    ASSERT_TRUE(checked) << checked.error().message();
    EXPECT_TRUE(checked->success()) << checked->describe() << "\n" << complaints;
    EXPECT_THAT(decompiled.out, HasSubstr("\"Language: " + language.code + "\\n\""));
    EXPECT_THAT(decompiled.out, HasSubstr("\"Content-Type: text/plain; charset=UTF-8\\n\""));
    EXPECT_THAT(decompiled.out, HasSubstr("\"Plural-Forms: nplurals="));
  }
}

// A text changed or added in the sources without the template and the
// catalogs following would ship in English only.
TEST(Translations, TemplateAndCatalogsCoverEveryTextOfTheSources) {
  const ScratchFolder scratch;
  ASSERT_FALSE(scratch.path().empty()) << "mkdtemp: " << std::strerror(errno);
  const fs::path fresh = scratch.path() / "fresh.pot";
  const Finished extracted = runProgram({VANTROSA_CMAKE_COMMAND, "-DTEMPLATE=" + fresh.string(), "-P",
                                         (sourceDir / "po/update-template.cmake").string()});
  ASSERT_TRUE(extracted.exit.success()) << extracted.out;
  const std::string committed = (sourceDir / "po/vantrosa-print-setup.pot").string();

  struct Comparison {
    std::string what;
    std::vector<std::string> argv;
  };
  std::vector<Comparison> comparisons = {
      {"the template holds every text of the sources",
       {"msgcmp", "--use-untranslated", committed, fresh.string()}},
      {"the template holds no text the sources have dropped",
       {"msgcmp", "--use-untranslated", fresh.string(), committed}},
  };
  for (const Language& language : languages) {
    // Untranslated and fuzzy entries count as missing.
    comparisons.push_back({language.code + ".po translates every text of the sources",
                           {"msgcmp", (sourceDir / "po" / (language.code + ".po")).string(), fresh.string()}});
  }
  for (const Comparison& comparison : comparisons) {
    SCOPED_TRACE(comparison.what);
    const Finished compared = runProgram(comparison.argv);
    EXPECT_TRUE(compared.exit.success()) << compared.out
                                  << "\n(cmake --build build --target update-translations, then translate)";
  }
}

// A catalog's entries, message and translation, as its source holds them
// (escapes left as they are).
std::vector<std::pair<std::string, std::string>> catalogEntries(const std::string& catalog) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::string* reading = nullptr;
  const auto quoted = [](const std::string& line, std::size_t from) {
    return line.substr(from + 1, line.size() - from - 2);
  };
  for (const std::string& line : testfiles::lines(catalog)) {
    if (line.starts_with("msgid \"")) {
      entries.emplace_back(quoted(line, 6), "");
      reading = &entries.back().first;
    } else if (line.starts_with("msgstr \"") && !entries.empty()) {
      reading = &entries.back().second;
      *reading = quoted(line, 7);
    } else if (line.starts_with('"') && reading != nullptr) {
      *reading += quoted(line, 0);
    } else {
      reading = nullptr;
    }
  }
  return entries;
}

// The {...} placeholders of a format string, in order.
std::vector<std::string> placeholders(const std::string& text) {
  std::vector<std::string> found;
  for (std::size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
    const std::size_t end = text.find('}', at);
    if (end == std::string::npos) break;
    found.push_back(text.substr(at, end - at + 1));
  }
  return found;
}

// The launcher formats a translated message with fmt: a translation with a
// placeholder more than its message would end the launcher at that message.
TEST(Translations, EveryTranslationKeepsItsMessagesPlaceholders) {
  for (const Language& language : languages) {
    SCOPED_TRACE(language.code);
    const auto entries = catalogEntries(readFile(sourceDir / "po" / (language.code + ".po")));
    ASSERT_GT(entries.size(), 1u) << "no entries read";
    for (const auto& [message, translation] : entries) {
      if (translation.empty()) continue;
      EXPECT_EQ(placeholders(translation), placeholders(message)) << message;
    }
  }
}

// The catalogs as a C++ program of the product would use them.
class CatalogAtRunTime : public ::testing::Test {
 protected:
  void SetUp() override {
    // LANGUAGE would choose the catalog ahead of the locale.
    unsetenv("LANGUAGE");
    ASSERT_NE(bindtextdomain(textDomain.c_str(), localeDir.c_str()), nullptr);
    ASSERT_NE(bind_textdomain_codeset(textDomain.c_str(), "UTF-8"), nullptr);
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  static std::string translated(const std::string& text) { return dgettext(textDomain.c_str(), text.c_str()); }
};

TEST_F(CatalogAtRunTime, GermanLocaleGetsTheGermanText) {
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
      << "the locale de_DE.UTF-8 is not generated (scripts/bootstrap generates it)";
  const Language& german = languageCoded("de");
  EXPECT_EQ(translated(englishActionDescription), german.actionDescription);
  EXPECT_EQ(translated(englishName), german.name);
}

TEST_F(CatalogAtRunTime, CLocaleKeepsTheEnglishText) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  EXPECT_EQ(translated(englishActionDescription), englishActionDescription);
  EXPECT_EQ(translated(englishName), englishName);
}

}  // namespace
