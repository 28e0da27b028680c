// Which rows of the macOS disk-image listing (`lsof -c diskimage`) count as
// the installer image: a stand-in lsof run through the real bash and grep.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/captured_log.hpp"
#include "client/server_address.hpp"
#include "client/test_standins.hpp"

namespace client {
namespace {

class DiskImageListing : public ::testing::Test {
 protected:
  void SetUp() override { standIns.addDialogProgram(); }

  static std::string imageLine(const std::string& path) { return testing::StandIns::imageLine(path); }

  // The URL found from `listing`, or the error's message.
  std::string resolve(const std::string& listing) {
    standIns.listImages(listing);
    commandline::Options options;
    options.useSSL = true;
    options.fetch = true;
    const auto url = getServerBaseURL(options);
    return url ? url->text : url.error().message();
  }

  testing::StandIns standIns;
  testing::CapturedLog log;
};

TEST_F(DiskImageListing, CountsEveryRowThatNamesTheInstallerImageAsADmg) {
  struct Case {
    std::string name;
    std::string listing;
    std::string expected;  // the URL, or the error's message
  };
  const std::string several = "Multiple Vantrosa installer disk images mounted - unmount and retry";
  const std::string none = "could not execute command to get host: exit status 1";
  const Case cases[] = {
      {"one image", imageLine("/Users/u/Downloads/bx-vantrosa-print-printer-setup[H_1].dmg"), "https://H:1"},
      {"among other open files",
       imageLine("/System/Library/PrivateFrameworks/DiskImages.framework/DiskImages") +
           imageLine("/Users/u/Downloads/bx-vantrosa-print-printer-setup [H_2] (1).dmg") +
           imageLine("/Users/u/Downloads/other[X_9].dmg"),
       "https://H:2"},
      // The pattern may match anywhere in the row: a folder counts too.
      {"a folder named like the image", imageLine("/Volumes/bx-vantrosa-print-printer-setup[H_3].dmg/x"),
       "https://H:3"},
      {"an .iso", imageLine("/Users/u/bx-vantrosa-print-printer-setup[H_4].iso"), none},
      {"no disk-image process", "", none},
      // Each row is one open file: the same image held twice counts twice.
      {"one image held twice",
       imageLine("/Users/u/bx-vantrosa-print-printer-setup[H_5].dmg") +
           imageLine("/Users/u/bx-vantrosa-print-printer-setup[H_5].dmg"),
       several},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolve(c.listing), c.expected);
  }
  EXPECT_THAT(standIns.imageListerCalls(), ::testing::Each(::testing::ElementsAre("-c", "diskimage")));
}

}  // namespace
}  // namespace client
