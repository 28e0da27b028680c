// The fetch run without host_port finds its print server from a mounted
// installer image, which on Linux is a loop device backed by the image file.
// As root, where the machine has loop devices, the image is attached to a
// real one and the real losetup lists it; elsewhere a stand-in losetup lists
// it. Runs the built program under a private /tmp (the hand-off files'
// fixed paths).

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/handoff/paths.hpp"
#include "client/captured_log.hpp"
#include "client/server_address.hpp"
#include "client/test_standins.hpp"
#include "support/fileio/fileio.hpp"
#include "support/process/process.hpp"
#include "tests/support/print_server_fixture.hpp"

namespace client {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string clientProgram = VANTROSA_BINARY_DIR "/bin/print-setup-client";

// A loop device backed by a file, attached while the object lives. The
// kernel also detaches it by itself once no process holds it open (the
// auto-clear flag): this object holds the only descriptor, so a test process
// that is killed, or ends without running destructors, leaves no device
// behind either.
class LoopDevice {
 public:
  static errors::Result<LoopDevice> attach(const std::filesystem::path& file) {
    const fileio::UniqueFd control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (!control) return errors::fail(errors::fromErrno("open", "/dev/loop-control", errno));
    const fileio::UniqueFd backing(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!backing) return errors::fail(errors::fromErrno("open", file.string(), errno));
    // Another process may take the free device first: then ask again.
    for (int attempt = 0; attempt < 20; ++attempt) {
      const int number = ::ioctl(control.get(), LOOP_CTL_GET_FREE);
      if (number < 0) return errors::fail(errors::fromErrno("ioctl LOOP_CTL_GET_FREE", "/dev/loop-control", errno));
      const std::string device = "/dev/loop" + std::to_string(number);
      fileio::UniqueFd loop(::open(device.c_str(), O_RDWR | O_CLOEXEC));
      if (!loop) return errors::fail(errors::fromErrno("open", device, errno));
      loop_config config{};
      config.fd = static_cast<__u32>(backing.get());
      config.info.lo_flags = LO_FLAGS_AUTOCLEAR | LO_FLAGS_READ_ONLY;
      if (::ioctl(loop.get(), LOOP_CONFIGURE, &config) == 0) return LoopDevice(std::move(loop), device);
      if (errno != EBUSY) return errors::fail(errors::fromErrno("ioctl LOOP_CONFIGURE", device, errno));
    }
    return errors::fail("no free loop device after 20 attempts");
  }

  LoopDevice(LoopDevice&&) noexcept = default;
  LoopDevice& operator=(LoopDevice&&) = delete;
  ~LoopDevice() {
    if (loop_) ::ioctl(loop_.get(), LOOP_CLR_FD, 0);
  }

  const std::string& device() const { return device_; }

 private:
  LoopDevice(fileio::UniqueFd loop, std::string device) : loop_(std::move(loop)), device_(std::move(device)) {}
  fileio::UniqueFd loop_;
  std::string device_;
};

bool machineHasLoopDevices() { return ::geteuid() == 0 && std::filesystem::exists("/dev/loop-control"); }

// The installer images "mounted" for one test: real loop devices where the
// machine allows, else lines of a stand-in losetup's listing.
class MountedImages {
 public:
  explicit MountedImages(testing::StandIns& standIns) : standIns_(standIns), real_(machineHasLoopDevices()) {}

  bool real() const { return real_; }

  void mount(const std::filesystem::path& image) {
    if (!real_) {
      listing_ += image.string() + "\n";
      standIns_.listImages(listing_);
      return;
    }
    auto attached = LoopDevice::attach(image);
    ASSERT_TRUE(attached.has_value()) << attached.error().message();
    devices_.push_back(std::move(*attached));
  }

 private:
  testing::StandIns& standIns_;
  bool real_;
  std::string listing_;
  std::vector<LoopDevice> devices_;
};

class FetchFromLoopDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("VANTROSA_PRIVATE_TMP"), nullptr) << "run through scripts/with-private-tmp (ctest does)";
    for (const char* path : {handoff::printerNamesPath, handoff::printerDataPath}) {
      std::filesystem::remove(path);
    }
    std::filesystem::create_directory(work);
    std::filesystem::create_directory(images);
    standIns.addDialogProgram();
    auto started = testsupport::PrintServer::start(
        {{"/servers", {{"json", {{"servers", {"{{ORIGIN}}"}}}}}},
         {"/printers", {{"json", {{{"name", "Lab"}, {"description", "Basement"}, {"authMode", "none"}}}}}}},
        nullptr);
    ASSERT_TRUE(started.has_value()) << started.error().message();
    server.emplace(std::move(*started));
  }

  // An image file of 64 KiB, as sparse as the file system allows.
  std::filesystem::path makeImage(const std::string& fileName) const {
    const std::filesystem::path image = images / fileName;
    testing::writeFile(image, "");
    std::filesystem::resize_file(image, 64 * 1024);
    return image;
  }

  int runFetch() {
    process::Command command;
    command.argv = {"env", "-C", work.string(), clientProgram, "-fetch", "-useSSL=false"};
    command.out = process::Discard{};
    command.err = process::Inherit{};
    command.timeout = std::chrono::seconds(60);
    const auto ran = process::run(command);
    EXPECT_TRUE(ran.has_value()) << ran.error().message();
    return ran && ran->exited ? ran->code : -1;
  }

  std::vector<std::string> log() const { return testing::logMessages(testing::readFile(work / "installer.log")); }

  testsupport::TempDir dir{client::testing::everyoneWrites};
  std::filesystem::path work = dir.path() / "work";
  // Brackets in a folder name must not be taken for the image's.
  std::filesystem::path images = dir.path() / "images [not_1]";
  testsupport::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrosa-test-bus"};
  testing::StandIns standIns;
  std::optional<testsupport::PrintServer> server;
};

TEST_F(FetchFromLoopDevice, FindsTheServerNamedByTheImageFile) {
  MountedImages mounted(standIns);
  // Other loop devices are not counted.
  mounted.mount(makeImage("disk.img"));
  mounted.mount(makeImage("bx-vantrosa-print-printer-setup[127.0.0.1_" + std::to_string(server->port()) + "].iso"));
  if (!mounted.real()) RecordProperty("loop devices", "stand-in losetup (not root, or no /dev/loop-control)");

  EXPECT_EQ(runFetch(), 0) << testing::readFile(work / "installer.log");
  EXPECT_THAT(log(), Contains("SUPPORT: Configured known host URL: " + server->origin()));
  EXPECT_EQ(testing::readFile(handoff::printerNamesPath), "Lab [Basement]\n");
  EXPECT_THAT(standIns.dialogs(), IsEmpty());
  if (!mounted.real()) {
    EXPECT_THAT(standIns.callsOf("losetup"), ElementsAre(ElementsAre("--list", "--noheadings", "--output", "BACK-FILE")));
  }
}

TEST_F(FetchFromLoopDevice, TwoMountedImagesStopTheRunWithOneDialog) {
  MountedImages mounted(standIns);
  mounted.mount(makeImage("bx-vantrosa-print-printer-setup[127.0.0.1_" + std::to_string(server->port()) + "].iso"));
  mounted.mount(makeImage("bx-vantrosa-print-printer-setup[127.0.0.1_1].img"));

  EXPECT_EQ(runFetch(), 1);
  EXPECT_THAT(log(), Contains("ERROR: Fetching printers: Multiple Vantrosa installer disk images mounted - unmount "
                              "and retry"));
  ASSERT_EQ(standIns.dialogs().size(), 1u);
  EXPECT_EQ(standIns.dialogs()[0].title, "Error");
  EXPECT_TRUE(server->requests().empty());
}

// Which lines of losetup's listing count as the installer image: a stand-in
// losetup run through the real bash and grep.
class LoopDeviceListing : public ::testing::Test {
 protected:
  void SetUp() override { standIns.addDialogProgram(); }

  static std::string imageLine(const std::string& fileName) { return "/home/user/Downloads/" + fileName + "\n"; }

  // The URL found from `listing`, or the error's message.
  std::string resolve(const std::string& listing) {
    standIns.listImages(listing);
    commandline::Options options;
    options.useSSL = true;
    options.fetch = true;
    const auto url = getServerBaseURL(options);
    return url ? url->text : url.error().message();
  }

  testsupport::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrosa-test-bus"};
  testing::StandIns standIns;
  testing::CapturedLog log;
};

TEST_F(LoopDeviceListing, CountsOnlyLoopDevicesBackedByAnInstallerImage) {
  struct Case {
    std::string name;
    std::string listing;
    std::string expected;  // the URL, or the error's message
  };
  const std::string several = "Multiple Vantrosa installer disk images mounted - unmount and retry";
  const std::string none = "could not execute command to get host: exit status 1";
  const Case cases[] = {
      {"an .iso", imageLine("bx-vantrosa-print-printer-setup[H_1].iso"), "https://H:1"},
      {"an .img", imageLine("bx-vantrosa-print-printer-setup[H_2].img"), "https://H:2"},
      {"a .dmg", imageLine("bx-vantrosa-print-printer-setup[H_3].dmg"), "https://H:3"},
      {"more after the name", imageLine("bx-vantrosa-print-printer-setup-v2 [H_4] (copy).iso"), "https://H:4"},
      {"a path with spaces", "/home/a user/My Files/bx-vantrosa-print-printer-setup[H_5].iso\n", "https://H:5"},
      {"among other loop devices",
       "/var/lib/snapd/snaps/core_1.snap\n" + imageLine("bx-vantrosa-print-printer-setup[H_6].iso") +
           "/srv/vm[7].img\n",
       "https://H:6"},
      // Only the file name counts, not the folders on its path...
      {"a folder named like the image", "/media/bx-vantrosa-print-printer-setup[H_7].iso/disk.img\n", none},
      // ...but the last bracket of the line still wins, wherever it stands.
      {"brackets only in a folder", "/media/[F_8]/bx-vantrosa-print-printer-setup.iso\n", "https://F:8"},
      {"another extension", imageLine("bx-vantrosa-print-printer-setup[H_9].iso.part"), none},
      {"another image's name", imageLine("my-bx-vantrosa-print-printer-setup[H_10].iso"), none},
      {"a deleted image", "/tmp/bx-vantrosa-print-printer-setup[H_11].iso (deleted)\n", none},
      {"upper-case extension", imageLine("bx-vantrosa-print-printer-setup[H_12].ISO"), none},
      {"no loop devices", "", none},
      {"two images", imageLine("bx-vantrosa-print-printer-setup[A_1].iso") +
                         imageLine("bx-vantrosa-print-printer-setup[B_2].img"), several},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolve(c.listing), c.expected);
  }
}

TEST(LoopDevice, IsDetachedWhenItsObjectGoesAway) {
  if (!machineHasLoopDevices()) GTEST_SKIP() << "needs root and /dev/loop-control";
  testsupport::TempDir dir{client::testing::everyoneWrites};
  const std::filesystem::path image = dir.path() / "bx-vantrosa-print-printer-setup[H_1].iso";
  testing::writeFile(image, std::string(4096, '\0'));
  std::string device;
  {
    auto attached = LoopDevice::attach(image);
    ASSERT_TRUE(attached.has_value()) << attached.error().message();
    device = attached->device();
    const std::string name = device.substr(std::strlen("/dev/"));
    EXPECT_EQ(testing::readFile("/sys/block/" + name + "/loop/backing_file"), image.string() + "\n");
  }
  const std::string name = device.substr(std::strlen("/dev/"));
  EXPECT_FALSE(std::filesystem::exists("/sys/block/" + name + "/loop/backing_file"));
}

}  // namespace
}  // namespace client
