#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "client/ppd_gate.hpp"

namespace client {
namespace {

// Every main keyword that driverless (cups-filters 1.28) writes by itself,
// whatever the printer: taken from its output for printers that take PDF,
// PWG raster, URF, PCLm and PostScript, and from the texts of
// libcupsfilters' PPD generator. The keywords of each option it declares
// follow the rule in checkSystemKeywords instead.
constexpr std::array<std::string_view, 50> toolKeywords{
    "PPD-Adobe",       "FormatVersion",      "FileVersion",
    "LanguageVersion", "LanguageEncoding",   "PSVersion",
    "LanguageLevel",   "FileSystem",         "PCFileName",
    "Manufacturer",    "ModelName",          "Product",
    "NickName",        "ShortNickName",      "DefaultOutputOrder",
    "ColorDevice",     "cupsVersion",        "cupsSNMPSupplies",
    "cupsLanguages",   "APSupplies",         "cupsFilter2",
    "cupsManualCopies", "cupsBackSide",      "cupsChargeInfoURI",
    "cupsStringsURI",  "cupsIPPFaxOut",      "cupsIPPFinishings",
    "cupsJobAccountId", "cupsJobAccountingUserId", "cupsJobPassword",
    "cupsUIConstraints", "cupsUIResolver",   "APPrinterPreset",
    "OpenUI",          "CloseUI",            "OrderDependency",
    "DefaultImageableArea", "ImageableArea", "DefaultPaperDimension",
    "PaperDimension",  "PageStackOrder",     "DefaultResolution",
    "HWMargins",       "cupsUIConstraint",
    // What a PCLm printer announces, copied as "*cupsPclm<Attribute>".
    "cupsPclmSourceResolutionSupported", "cupsPclmSourceResolutionDefault",
    "cupsPclmStripHeightPreferred",      "cupsPclmStripHeightSupported",
    "cupsPclmRasterBackSide",            "cupsPclmCompressionMethodPreferred",
};

// The options driverless declares with "*OpenUI *Name": the paper, trays,
// media, colour, output, finishing, quality and the two fax entries.
constexpr std::array<std::string_view, 19> toolOptions{
    "PageSize",       "PageRegion",       "InputSlot",       "MediaType",
    "ColorModel",     "OutputBin",        "cupsFinishingTemplate", "cupsPrintQuality",
    "Duplex",         "StapleLocation",   "FoldType",        "PunchMedia",
    "Booklet",        "CutMedia",         "print-content-optimize", "print-rendering-intent",
    "print-scaling",  "faxPrefix",        "phone",
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// The keywords that belong to a declared option: its choices ("*Name"),
// its default ("*DefaultName") and its custom choice with its parameters
// ("*CustomName", "*ParamCustomName").
bool belongsToOption(std::string_view keyword, std::string_view option) {
  for (const std::string_view prefix : {"", "Default", "Custom", "ParamCustom"}) {
    if (keyword.size() == prefix.size() + option.size() && keyword.starts_with(prefix) &&
        keyword.ends_with(option)) {
      return true;
    }
  }
  return false;
}

}  // namespace

errors::Status checkSystemKeywords(std::span<const PPDEntry> entries) {
  const std::vector<std::string_view> options = declaredOptions(entries);
  for (const PPDEntry& entry : entries) {
    if (entry.keyword == "OpenUI") {
      std::string_view name = entry.option;
      if (name.starts_with('*')) name.remove_prefix(1);
      if (!listed(toolOptions, name)) {
        return errors::fail(fmt::format("line {}: *OpenUI declares the option *{}, which the IPP-to-PPD tool never "
                                        "writes",
                                        entry.line, name));
      }
    }
    if (listed(toolKeywords, entry.keyword)) continue;
    if (std::any_of(options.begin(), options.end(),
                    [&](std::string_view option) { return belongsToOption(entry.keyword, option); })) {
      continue;
    }
    return errors::fail(
        fmt::format("line {}: *{} is not a keyword that the IPP-to-PPD tool writes", entry.line, entry.keyword));
  }
  return {};
}

}  // namespace client
