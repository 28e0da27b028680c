/*
 * Feeds whole PPD texts to the parser and the common rules, and checks both the verdict and the
 * line a refusal names. Most cases append text to a base PPD that passes by itself, so a refusal
 * comes from the added lines. The tables run through commonGate and expectOutcome, which leave out
 * the system's own rule and so give the same result on Linux and macOS. The printer name cases and
 * the CheckPPD tests call checkPPD as well, so the texts accepted there must also satisfy the
 * Linux keyword list.
 */
#include "client/ppd_gate.hpp"

#include <algorithm>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/ppd_gate_test_ppds.hpp"

namespace client {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testppds::basePPD;
using testppds::baseLines;
using testppds::withLineEnds;

// The rules every system applies: syntax, forbidden keywords, filter
// programs and one-line values (the size is checkPPD's, below).
errors::Status commonGate(std::string_view ppd) {
  // The entries hold views into `ppd`, so the caller's text must stay alive until the rules have
  // run.
  auto entries = parsePPD(ppd);
  // The parser's error is rewrapped because the two result types differ. Text that does not parse
  // has no entries for the rules to look at.
  if (!entries) return std::unexpected(std::move(entries.error()));
  // checkSystemKeywords is left out on purpose of these tests: the 40-byte "*cupskkk..." keyword
  // below is accepted here, but the Linux list would refuse it.
  return checkPPDEntries(*entries);
}

// What a case expects: accepted (line 0), or refused with a message that
// starts with "line N:" and names `mention`.
struct Case {
  std::string name;
  std::string ppd;
  // Lines count from 1, so 0 cannot clash with a real line, and accepted cases can leave out the
  // last two fields.
  std::size_t refusedLine = 0;
  std::string mention;
};

// Returns void because ASSERT_FALSE leaves the function with a plain return. That ends only this
// helper, so the caller's loop still goes on to its remaining cases.
void expectOutcome(const Case& c, const errors::Status& result) {
  if (c.refusedLine == 0) {
    // The streamed message is evaluated only when the expectation fails, so error() is not read
    // from a result that holds no error.
    EXPECT_TRUE(result.has_value()) << result.error().message();
    return;
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error().message(), StartsWith("line " + std::to_string(c.refusedLine) + ": "));
  EXPECT_THAT(result.error().message(), HasSubstr(c.mention));
}

const std::size_t extraLine = baseLines + 1;  // where text added to basePPD starts

TEST(PPDSyntax, IsReadAsCUPSReadsIt) {
  const std::string body = basePPD().substr(basePPD().find('\n') + 1);
  // The length limits are tested on both sides: "cups" and 36 letters make 40 bytes and pass, 37
  // letters make 41 and fail; translations do the same at 80 and 81. An unclosed quote is reported
  // at the line that opened it, not at the end of the text where the parser runs out. The NUL is
  // built with std::string(1, '\0') because appending it as a literal would stop at the NUL and
  // add nothing. Line numbers are the same for LF and CR texts.
  const Case cases[] = {
      {"a driverless-like PPD", basePPD()},
      {"CR-only line ends", withLineEnds(basePPD(), "\r")},
      {"CRLF line ends", withLineEnds(basePPD(), "\r\n")},
      {"blank lines and comments", basePPD() + "\n  \t\n*% a comment with \"quotes\" and *cupsFilter2: x\n"},
      {"no line end at the end", basePPD() + "*DefaultResolution: 600dpi"},
      {"option code over several lines ended by *End",
       basePPD() + "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>\n  setpagedevice\"\n*End\n"},
      {"option code over lines with CR only", withLineEnds(basePPD() + "*PageSize Legal: \"a\nb\"\n", "\r")},
      {"a keyword's text inside a quoted value", basePPD() + "*PageSize Legal/Legal: \"foo *cupsFilter2: x\"\n"},
      {"a symbol value", basePPD() + "*DefaultPaperDimension: ^Letter\n"},
      {"a translation of 80 bytes", basePPD() + "*PageSize Legal/" + std::string(80, 't') + ": \"\"\n"},
      {"a keyword of 40 bytes", basePPD() + "*cups" + std::string(36, 'k') + ": True\n"},

      {"no header", body, 1, "*PPD-Adobe"},
      {"a header of another version", "*PPD-Adobe: \"3.0\"\n" + body, 1, "*PPD-Adobe"},
      {"an unquoted header", "*PPD-Adobe: 4.3\n" + body, 1, "*PPD-Adobe"},
      {"a blank line before the header", "\n" + basePPD(), 1, "*PPD-Adobe"},
      {"a comment before the header", "*% made by hand\n" + basePPD(), 1, "*PPD-Adobe"},
      {"an empty file", "", 1, "*PPD-Adobe"},
      {"a NUL byte", basePPD() + "*ModelName: \"a" + std::string(1, '\0') + "b\"\n", extraLine, "NUL"},
      {"a NUL byte counted on CR-only lines", withLineEnds(basePPD(), "\r") + std::string(1, '\0'), extraLine, "NUL"},
      {"an unclosed quote", basePPD() + "*PageSize Legal/Legal: \"<</PageSize[612 1008]>>\n*CloseUI: *PageSize\n",
       extraLine, "*PageSize is never closed"},
      {"text after the closing quote", basePPD() + "*ModelName: \"a\" \"b\"\n", extraLine, "*ModelName"},
      {"a quote in an unquoted value", basePPD() + "*DefaultPageSize: A4\"\n", extraLine, "stray quote"},
      {"a quote in a translation", basePPD() + "*PageSize Legal/\"Legal: \"x\"\n", extraLine, "*PageSize"},
      {"a line that is not a keyword line", basePPD() + "PageSize Legal: \"x\"\n", extraLine, "neither"},
      {"a line starting with a blank", basePPD() + " *PageSize Legal: \"x\"\n", extraLine, "neither"},
      {"a lone asterisk", basePPD() + "*\n", extraLine, "no keyword"},
      {"a keyword without a colon", basePPD() + "*PageSize Legal \"x\"\n", extraLine, "*PageSize"},
      {"a keyword of 41 bytes", basePPD() + "*cups" + std::string(37, 'k') + ": True\n", extraLine, "40"},
      {"a translation of 81 bytes", basePPD() + "*PageSize Legal/" + std::string(81, 't') + ": \"\"\n", extraLine,
       "80"},
      {"an escape in a quoted value", basePPD() + "*ModelName: \"a\x1b[2Jb\"\n", extraLine, "0x1b"},
      {"DEL in an unquoted value", basePPD() + "*LanguageVersion: Eng\x7flish\n", extraLine, "0x7f"},
      {"a control character in a comment", basePPD() + "*% \x01\n", extraLine, "0x01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectOutcome(c, commonGate(c.ppd));
  }
}

TEST(PPDSyntax, SplitsAKeywordLineIntoItsParts) {
  // The entries keep pointing into this text after parsePPD returns. A string literal lives as
  // long as the program; a temporary std::string here would leave the views dangling.
  auto entries = parsePPD("*PPD-Adobe: \"4.3\"\r\n*OpenUI *PageSize/Media Size: PickOne\r\n"
                          "*PageSize A4/A4: \"<<\r\n>>\"\r\n*End\r\n*DefaultPaperDimension: ^A4\r\n");
  ASSERT_TRUE(entries.has_value()) << entries.error().message();
  // Five keyword lines go in and four entries come out, as "*End" is dropped. This must be an
  // ASSERT, because the indexes 1 to 3 below would otherwise read past a shorter vector.
  ASSERT_EQ(entries->size(), 4u);
  const PPDEntry& open = (*entries)[1];
  EXPECT_EQ(open.line, 2u);
  EXPECT_EQ(open.keyword, "OpenUI");
  // The option keeps its asterisk, unlike the keyword. Code that compares option names has to
  // strip it first, as checkSystemKeywords does.
  EXPECT_EQ(open.option, "*PageSize");
  EXPECT_EQ(open.translation, "Media Size");
  EXPECT_EQ(open.kind, PPDEntry::Value::unquoted);
  EXPECT_EQ(open.value, "PickOne");
  const PPDEntry& choice = (*entries)[2];
  EXPECT_EQ(choice.line, 3u);
  EXPECT_EQ(choice.kind, PPDEntry::Value::quoted);
  // The line break inside the quotes stays as the bytes it was, CRLF here, so a rule that looks
  // for line breaks must know CR as well as LF.
  EXPECT_EQ(choice.value, "<<\r\n>>");
  const PPDEntry& symbol = (*entries)[3];
  EXPECT_EQ(symbol.line, 6u);  // the quoted value's line break counts, "*End" is dropped
  EXPECT_EQ(symbol.kind, PPDEntry::Value::symbol);
  EXPECT_EQ(symbol.value, "A4");
}

TEST(PPDRules, RefuseKeywordsThatRunReadOrSendWhatThePPDChooses) {
  // Keywords must be recognised in any letter case and behind a language prefix such as "fr.". The
  // localised filter line names only "-", which is accepted on a plain *cupsFilter2 line, so it is
  // the prefix that gets it refused. An *OpenUI line is refused for the name it declares, before
  // any choice follows, because the option's choices would then be lines with that very keyword.
  const Case cases[] = {
      {"foomatic's command line", basePPD() + "*FoomaticRIPCommandLine: \"touch /tmp/x\"\n", extraLine,
       "*FoomaticRIPCommandLine makes the printing system run a command"},
      {"foomatic's command line in other case", basePPD() + "*foomaticripcommandline: \"x\"\n", extraLine,
       "*foomaticripcommandline"},
      {"a foomatic option setting", basePPD() + "*FoomaticRIPOptionSetting Duplex: \"x\"\n", extraLine,
       "*FoomaticRIPOptionSetting"},
      {"a pre-filter", basePPD() + "*cupsPreFilter: \"application/pdf 0 /bin/sh\"\n", extraLine,
       "*cupsPreFilter makes the printing system run a program"},
      {"a port monitor", basePPD() + "*cupsPortMonitor bcp/BCP: \"bcp\"\n", extraLine, "*cupsPortMonitor"},
      {"an icon path", basePPD() + "*APPrinterIconPath: \"/etc/shadow\"\n", extraLine,
       "*APPrinterIconPath makes the printing system read a file"},
      {"a colour profile", basePPD() + "*cupsICCProfile RGB../RGB: \"/etc/shadow\"\n", extraLine, "*cupsICCProfile"},
      {"a JCL prefix", basePPD() + "*JCLBegin: \"<1B>%-12345X\"\n", extraLine,
       "*JCLBegin sends printer commands"},
      {"a JCL option", basePPD() + "*JCLOpenUI *JCLDuplex/Duplex: PickOne\n", extraLine, "*JCLOpenUI"},
      {"a localised pre-filter", basePPD() + "*fr.cupsPreFilter: \"x\"\n", extraLine, "*fr.cupsPreFilter"},
      {"a localised filter line", basePPD() + "*fr.cupsFilter2: \"a/b c/d 0 -\"\n", extraLine, "filter line"},
      {"an option named like foomatic's command line", basePPD() + "*OpenUI *FoomaticRIPCommandLine/x: PickOne\n",
       extraLine, "*OpenUI declares the option *FoomaticRIPCommandLine"},
      {"an option named like a JCL keyword", basePPD() + "*OpenUI *JCLPasscode/x: PickOne\n", extraLine,
       "*JCLPasscode"},
      {"an option named like a filter line", basePPD() + "*OpenUI *cupsFilter2/x: PickOne\n", extraLine,
       "*cupsFilter2"},
      {"an option named like the printer's name", basePPD() + "*OpenUI *NickName/x: PickOne\n", extraLine,
       "*NickName"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectOutcome(c, commonGate(c.ppd));
  }
}

TEST(PPDRules, AcceptFilterLinesOnlyForStockPrograms) {
  // *cupsFilter2 has four fields (source type, destination type, cost, program), the older
  // *cupsFilter three, without the destination. "-" stands for no program. Tabs and repeated
  // blanks may separate fields, so "image/urf\timage/urf  0 -" still gives four, but a blank after
  // the program or a line break between fields is refused, and "a/b c/d 0 - -c id" has six.
  // Programs are matched against a list of stock names: sys5ippprinter has no path and is refused
  // all the same.
  const Case cases[] = {
      {"the printer takes PDF as it is", basePPD() + "*cupsFilter2: \"application/pdf application/pdf 0 -\"\n"},
      {"a stock raster filter", basePPD() + "*cupsFilter2: \"application/vnd.cups-raster image/pwg-raster 100 "
                                            "rastertopwg\"\n"},
      {"a stock PCL XL filter", basePPD() + "*cupsFilter2: \"application/vnd.cups-pdf application/vnd.hp-pclxl 400 "
                                            "gstopxl\"\n"},
      {"the older filter line", basePPD() + "*cupsFilter: \"application/vnd.cups-raster 0 -\"\n"},
      {"blanks between the fields", basePPD() + "*cupsFilter2: \"image/urf\timage/urf  0 -\"\n"},

      {"foomatic-rip", basePPD() + "*cupsFilter2: \"application/pdf application/vnd.cups-postscript 0 foomatic-rip\"\n",
       extraLine, "run the program \"foomatic-rip\""},
      {"foomatic-rip on the older line", basePPD() + "*cupsFilter: \"application/pdf 0 foomatic-rip\"\n", extraLine,
       "foomatic-rip"},
      {"a filter line in other case", basePPD() + "*CUPSFILTER2: \"a/b c/d 0 foomatic-rip\"\n", extraLine,
       "foomatic-rip"},
      {"a filter line with an option", basePPD() + "*cupsFilter2 x/y: \"a/b c/d 0 foomatic-rip\"\n", extraLine,
       "foomatic-rip"},
      {"an absolute path", basePPD() + "*cupsFilter2: \"a/b c/d 0 /bin/sh\"\n", extraLine, "/bin/sh"},
      {"System V interface scripts", basePPD() + "*cupsFilter2: \"a/b c/d 0 sys5ippprinter\"\n", extraLine,
       "sys5ippprinter"},
      {"a program with arguments", basePPD() + "*cupsFilter2: \"a/b c/d 0 - -c id\"\n", extraLine,
       "not a filter line"},
      {"a blank after the program", basePPD() + "*cupsFilter2: \"a/b c/d 0 - \"\n", extraLine, "not a filter line"},
      {"a cost that is no number", basePPD() + "*cupsFilter2: \"a/b c/d x -\"\n", extraLine, "not a filter line"},
      {"a type without a slash", basePPD() + "*cupsFilter2: \"pdf c/d 0 -\"\n", extraLine, "not a filter line"},
      {"an unquoted filter line", basePPD() + "*cupsFilter2: a/b c/d 0 -\n", extraLine, "not a quoted filter line"},
      {"a filter line over two lines",
       basePPD() + "*cupsFilter2: \"application/pdf application/pdf 0\nfoomatic-rip\"\n", extraLine,
       "not a filter line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectOutcome(c, commonGate(c.ppd));
  }
}

TEST(PPDRules, KeepValuesOnOneLineWhereALineBreakHasNoPlace) {
  // Only code may span lines, and that depends on the declarations: *PageSize is declared in the
  // base PPD, so its choices and its *CustomPageSize may, while *InputSlot is not, so the same
  // kind of value is refused. Declaring *Product as an option is refused at its *OpenUI line,
  // since that would let the printer's name span lines too. A CR alone counts as a line break.
  const Case cases[] = {
      {"a tab in a name", basePPD() + "*ModelName: \"Test\tPrinter\"\n"},
      {"eight-bit text in a name", basePPD() + "*ModelName: \"Druckerei M\xc3\xbcller\"\n"},
      {"code of a declared option's choice", basePPD() + "*PageSize Legal/Legal: \"<<\n/PageSize[612 1008]>>\"\n"},
      {"code of its custom choice", basePPD() + "*CustomPageSize True: \"pop pop\npop\"\n"},
      {"a preset's list of choices", basePPD() + "*APPrinterPreset Gray/Gray: \"*ColorModel Gray\n*cupsPrintQuality "
                                                 "Normal\"\n*End\n"},

      {"a name over two lines", basePPD() + "*ModelName: \"Test\nPrinter\"\n", extraLine, "*ModelName spans lines"},
      {"a name over two lines with CR", basePPD() + "*NickName: \"Test\rPrinter\"\n", extraLine, "*NickName"},
      {"a file name over two lines", basePPD() + "*PCFileName: \"a\nb\"\n", extraLine, "*PCFileName"},
      {"an undeclared option's code", basePPD() + "*InputSlot Tray1: \"a\nb\"\n", extraLine, "*InputSlot"},
      {"a declared option named like a one-line keyword", basePPD() + "*OpenUI *Product/x: PickOne\n", extraLine,
       "*Product"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectOutcome(c, commonGate(c.ppd));
  }
}

// The make and model a hostile printer announces, as driverless writes it
// into the five keywords of the printer's name, unescaped.
TEST(PPDRules, RefuseAPrinterNameThatWritesLinesOfItsOwn) {
  // A complete keyword line: once the name's quote is closed and a line break follows, the parser
  // sees it as a line of the PPD itself.
  const std::string payload = "*FoomaticRIPCommandLine: \"touch /var/spool/cups/tmp/marker\"";
  // With "Evil", a quote and LF, the *Manufacturer value ends early and the payload becomes the
  // next line, hence manufacturerLine + 1. The trailing "*%" turns what the tool writes after the
  // name, its closing quote included, into a comment, so the syntax stays sound and the keyword
  // rules have to catch the line. With the quote left open, the tool's own quote closes the value
  // one line later, so the refusal is for spanning lines, at *Manufacturer itself.
  const Case cases[] = {
      {"the quote closed, LF", testppds::driverlessStyle("Evil\"\n" + payload + "\n*cupsFilter2: \"application/pdf "
                                                         "application/vnd.cups-postscript 0 foomatic-rip\"\n*%"),
       testppds::manufacturerLine + 1, "*FoomaticRIPCommandLine makes the printing system run a command"},
      {"the quote closed, CR", testppds::driverlessStyle("Evil\"\r" + payload + "\r*%"),
       testppds::manufacturerLine + 1, "*FoomaticRIPCommandLine"},
      {"the quote closed, CRLF", testppds::driverlessStyle("Evil\"\r\n" + payload + "\r\n*%"),
       testppds::manufacturerLine + 1, "*FoomaticRIPCommandLine"},
      {"only a filter line", testppds::driverlessStyle("Evil\"\n*cupsFilter2: \"a/b c/d 0 foomatic-rip\"\n*%"),
       testppds::manufacturerLine + 1, "foomatic-rip"},
      {"the quote left open", testppds::driverlessStyle("Evil\n*cupsFilter2: x"), testppds::manufacturerLine,
       "*Manufacturer spans lines"},
      {"a quote without a line break", testppds::driverlessStyle("Evil\" x"), testppds::manufacturerLine,
       "closing quote of *Manufacturer"},
      {"an escape sequence", testppds::driverlessStyle("Evil\x1b]0;x\x07"), testppds::manufacturerLine, "0x1b"},
      {"a plain name", testppds::driverlessStyle("Brindlex Vantrosa 500")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectOutcome(c, commonGate(c.ppd));
    // The whole gate must give the same line and the same words. On Linux the keyword list would
    // refuse *FoomaticRIPCommandLine too, but with another message, so the common rules have to
    // report first.
    expectOutcome(c, checkPPD(c.ppd));
  }
}

TEST(CheckPPD, TakesAPPDUpToItsSizeLimit) {
  // Grows the base PPD to exactly `size` bytes with lines that parsePPD returns no entries for, so
  // nothing but the size changes.
  auto padded = [](std::size_t size) {
    std::string ppd = basePPD();
    while (ppd.size() < size) {
      const std::size_t room = size - ppd.size();
      // Comment lines of at most 100 bytes, and blank ones to land on the size.
      const std::size_t length = std::min<std::size_t>(room, 100);
      // 100 bytes are "*%", 97 times "x" and the line end; 3 bytes are "*%" and the line end.
      // Below 3 the unsigned length - 3 would wrap around, so 1 or 2 bytes become blank lines.
      ppd += length < 3 ? std::string(length, '\n') : "*%" + std::string(length - 3, 'x') + "\n";
    }
    return ppd;
  };
  const std::string atLimit = padded(maxPPDSize);
  // Guards the helper: a base PPD already larger than the limit would come back unpadded.
  ASSERT_EQ(atLimit.size(), maxPPDSize);
  EXPECT_TRUE(checkPPD(atLimit).has_value());

  // One byte more, 262145 instead of 262144, with the same kind of padding, so only the size can
  // be the reason for the refusal.
  const std::string pastLimit = padded(maxPPDSize + 1);
  ASSERT_EQ(pastLimit.size(), maxPPDSize + 1);
  auto refused = checkPPD(pastLimit);
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().message(), HasSubstr(std::to_string(maxPPDSize + 1)));
}

TEST(CheckPPD, AppliesTheCommonRulesOnEverySystem) {
  EXPECT_TRUE(checkPPD(basePPD()).has_value());
  // *cupsFilter2 is on the Linux keyword list, so this refusal has to come from the common rules,
  // which look at the program it names.
  auto refused = checkPPD(basePPD() + "*cupsFilter2: \"a/b c/d 0 foomatic-rip\"\n");
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().message(), StartsWith("line " + std::to_string(extraLine) + ": *cupsFilter2"));
}

}  // namespace
}  // namespace client
