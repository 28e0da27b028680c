/*
 * Sends a driverless-like PPD with a few lines appended through the whole of checkPPD, to test the
 * Linux keyword list. The size, syntax and common rules run in the same call, so the appended
 * lines must satisfy those too. A refusal has to name the first appended line.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/ppd_gate.hpp"
#include "client/ppd_gate_test_ppds.hpp"

namespace client {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testppds::basePPD;

// On Linux a PPD holds only keywords that driverless writes: its fixed ones,
// and for each option it declares, that option's own lines.
TEST(LinuxGate, AcceptsOnlyKeywordsTheToolWrites) {
  struct Case {
    std::string name;
    std::string extra;  // lines added to a driverless-like PPD
    std::string refused;  // what the message names, or "" when accepted
  };
  // A keyword belongs to an option only if a known prefix and the option's name make up its whole
  // length. For PageSize those lengths are 8, 15 (Default), 14 (Custom) and 19 (ParamCustom), so
  // *CustomPageSize passes, while *PageSizeExtra and *QueryPageSize, both 13 long, match none.
  const Case cases[] = {
      {"the PPD as it is", "", ""},
      {"a declared option's lines",
       "*OpenUI *InputSlot/Media Source: PickOne\n*OrderDependency: 10 AnySetup *InputSlot\n"
       "*DefaultInputSlot: Main\n*InputSlot Main/Main: \"<</MediaPosition 1>>setpagedevice\"\n"
       "*CloseUI: *InputSlot\n",
       ""},
      {"a custom size of the declared page size",
       "*CustomPageSize True: \"pop pop pop pop pop\"\n*ParamCustomPageSize Width: 1 points 1 1000\n", ""},
      {"finishings and their constraints",
       "*OpenUI *cupsFinishingTemplate/Finishing Preset: PickOne\n*DefaultcupsFinishingTemplate: none\n"
       "*cupsFinishingTemplate none/None: \"\"\n*CloseUI: *cupsFinishingTemplate\n"
       "*cupsIPPFinishings 3/none: \"*cupsFinishingTemplate none\"\n",
       ""},

      {"a keyword the tool never writes", "*cupsCommands: \"AutoConfigure\"\n", "*cupsCommands is not a keyword"},
      {"an undeclared option's default", "*DefaultInputSlot: Main\n", "*DefaultInputSlot"},
      {"an undeclared option's choice", "*InputSlot Main/Main: \"\"\n", "*InputSlot"},
      {"an option of a vendor's", "*OpenUI *BrindlexToner/Toner Saving: Boolean\n", "*OpenUI declares the option "
                                                                                   "*BrindlexToner"},
      {"a keyword that only starts like an option", "*PageSizeExtra: \"\"\n", "*PageSizeExtra"},
      {"a localised keyword", "*fr.Translation PageSize/Taille: \"\"\n", "*fr.Translation"},
      {"a query code", "*QueryPageSize: \"x\"\n", "*QueryPageSize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = checkPPD(basePPD() + c.extra);
    // The empty string has to branch off here, since HasSubstr("") would match whatever message
    // came back.
    if (c.refused.empty()) {
      EXPECT_TRUE(result.has_value()) << result.error().message();
      continue;
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error().message(), StartsWith("line " + std::to_string(testppds::baseLines + 1) + ": "));
    EXPECT_THAT(result.error().message(), HasSubstr(c.refused));
  }
}

}  // namespace
}  // namespace client
