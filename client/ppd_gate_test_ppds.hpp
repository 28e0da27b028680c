#pragma once

// PPD texts for the gate's tests: a small PPD as driverless writes one, and
// the same with a printer's make and model written in as driverless writes
// it (unescaped).

#include <cstddef>
#include <string>
#include <string_view>

namespace client::testppds {

// The lines of the PPD before the printer's names, and the names' keywords.
inline constexpr std::string_view head =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n"
    "*FileVersion: \"1.28.17\"\n"
    "*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n"
    "*PCFileName: \"drvless.ppd\"\n";
inline constexpr std::size_t manufacturerLine = 7;

inline constexpr std::string_view tail =
    "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 200 -\"\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageSize\n"
    "*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595.275590551181 841.889763779528]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n";

// The PPD driverless writes for a printer whose printer-make-and-model is
// `makeAndModel`.
inline std::string driverlessStyle(std::string_view makeAndModel) {
  const std::string name(makeAndModel);
  return std::string(head) + "*Manufacturer: \"" + name + "\"\n" + "*ModelName: \"" + name + "\"\n" +
         "*Product: \"(" + name + ")\"\n" + "*NickName: \"" + name + ", driverless, cups-filters 1.28.17\"\n" +
         "*ShortNickName: \"" + name + "\"\n" + std::string(tail);
}

inline const std::string& basePPD() {
  static const std::string ppd = driverlessStyle("Test Printer");
  return ppd;
}
inline constexpr std::size_t baseLines = 17;

// `ppd` with every LF replaced by `lineEnd`.
inline std::string withLineEnds(std::string_view ppd, std::string_view lineEnd) {
  std::string out;
  for (const char c : ppd) {
    if (c == '\n') {
      out += lineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace client::testppds
