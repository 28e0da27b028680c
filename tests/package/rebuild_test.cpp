// The Debian package rebuilds bit for bit: these sources built twice, in two
// build folders of different names configured separately, at two different
// times, give two .deb files with the same bytes. Each build is the package
// build as the README gives it (no tests, the default build type), from
// nothing; cpack dates the package by the sources' commit, not by the clock.
//
// When the bytes differ, the failure shows where: the files that differ
// between the two unpacked packages (control files and installed files), and
// otherwise the differences between the archives' listings (times, owners,
// order).

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/process/process.hpp"
#include "tests/support/files.hpp"
#include "tests/support/print_server_fixture.hpp"
#include "tests/support/run_captured.hpp"

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::writeFile;

using testsupport::Finished;

// Runs argv with this process's environment, without SOURCE_DATE_EPOCH: the
// package's date must come from the sources, not from the caller. A build
// of the shipped programs from nothing is the slowest step: it may take as
// long as the whole test.
Finished run(const std::vector<std::string>& argv, std::chrono::seconds timeout = std::chrono::seconds(1800)) {
  process::Command command;
  command.argv = argv;
  std::vector<std::string> env;
  for (const std::string& entry : process::currentEnvironment()) {
    if (!entry.starts_with("SOURCE_DATE_EPOCH=")) env.push_back(entry);
  }
  command.env = env;
  command.timeout = timeout;
  return testsupport::runCaptured(command);
}

// Configures, builds and packages the sources in `folder`; returns the .deb,
// or an empty path with the reason in `failure`.
fs::path buildPackage(const fs::path& folder, std::string& failure) {
  const fs::path build = folder / "build";
  const std::vector<std::vector<std::string>> steps = {
      {"cmake", "-S", VANTROSA_SOURCE_DIR, "-B", build.string(), "-G", "Ninja", "-DBUILD_TESTING=OFF",
       "-DCMAKE_CXX_COMPILER=" VANTROSA_CXX_COMPILER},
      {"cmake", "--build", build.string()},
      {VANTROSA_CPACK_COMMAND, "-G", "DEB", "-B", (folder / "out").string(), "--config",
       (build / "CPackConfig.cmake").string()},
  };
  for (const auto& step : steps) {
    const Finished finished = run(step);
    if (!finished.exit.success()) {
      failure = step.front() + " " + step[1] + " failed in " + folder.string() + " (" + finished.exit.describe() +
                "):\n" + finished.out;
      return {};
    }
  }
  for (const auto& entry : fs::directory_iterator(folder / "out")) {
    if (entry.path().extension() == ".deb") return entry.path();
  }
  failure = "cpack made no .deb in " + (folder / "out").string();
  return {};
}

// What differs between the two packages, for the failure message.
std::string differences(const fs::path& first, const fs::path& second, const fs::path& scratch) {
  std::string report;
  // Every file of each package, its control files in DEBIAN/.
  const fs::path firstTree = scratch / "first", secondTree = scratch / "second";
  for (const auto& [deb, tree] : {std::pair{first, firstTree}, std::pair{second, secondTree}}) {
    const Finished unpacked = run({"dpkg-deb", "-R", deb.string(), tree.string()});
    if (!unpacked.exit.success()) report += "dpkg-deb -R " + deb.string() + ": " + unpacked.out;
  }
  const Finished trees = run({"diff", "-r", firstTree.string(), secondTree.string()});
  if (!trees.out.empty()) return report + "files that differ (diff -r of the unpacked packages):\n" + trees.out;

  // The same files: then the archives differ, in the members' times, owners,
  // modes or order.
  for (const std::string part : {"--ctrl-tarfile", "--fsys-tarfile"}) {
    std::vector<fs::path> listings;
    for (const auto& [deb, name] : {std::pair{first, "first"}, std::pair{second, "second"}}) {
      std::string listing;
      process::Command extract{.argv = {"dpkg-deb", part, deb.string()}};
      process::Command list{.argv = {"tar", "-tv", "--full-time", "--numeric-owner"},
                            .out = process::captureInto(listing)};
      const auto piped = process::runPipeline({extract, list});
      if (!piped) report += piped.error().message() + "\n";
      listings.push_back(scratch / (std::string(name) + part + ".txt"));
      writeFile(listings.back(), listing);
    }
    const Finished listed = run({"diff", listings[0].string(), listings[1].string()});
    if (!listed.out.empty()) report += "dpkg-deb " + part + " | tar -tv differs:\n" + listed.out;
  }
  if (report.empty()) report = "the unpacked packages and their archives' listings are the same: the .deb files "
                               "differ in their ar headers or their compression";
  return report;
}

TEST(PackageRebuild, TwoBuildsOfTheSameSourcesGiveTheSameBytes) {
  auto scratch = testsupport::TempDir::make();
  ASSERT_TRUE(scratch) << scratch.error().message();
  const fs::path top = scratch->path();

  std::string failure;
  const fs::path first = buildPackage(top / "first-build-folder", failure);
  ASSERT_FALSE(first.empty()) << failure;
  // The second build starts at a later second at least, so that any time
  // stamp that does not come from the sources shows.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const fs::path second = buildPackage(top / "second", failure);
  ASSERT_FALSE(second.empty()) << failure;

  EXPECT_EQ(first.filename(), second.filename());
  if (readFile(first) != readFile(second)) {
    fs::create_directories(top / "compared");
    ADD_FAILURE() << first << " and " << second << " differ; " << differences(first, second, top / "compared");
  }
}

}  // namespace
