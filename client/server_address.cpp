#include "client/server_address.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "client/commandline/host_port.hpp"
#include "client/dialogs.hpp"
#include "support/bxlog/bxlog.hpp"
#include "support/process/process.hpp"

namespace client {

const errors::Sentinel errMultipleInstallerImages{
    "Multiple Vantrosa installer disk images mounted - unmount and retry"};

std::string buildServerBaseURL(const std::string& host, const std::string& port, bool useSSL) {
  if (host.empty()) return "";
  const char* scheme = useSSL ? "https" : "http";
  const std::string_view chosenPort = !port.empty() ? std::string_view(port) : (useSSL ? "9164" : "9163");
  return fmt::format("{}://{}:{}", scheme, host, chosenPort);
}

errors::Result<std::string> bracketedHostPort(std::string_view listing) {
  const size_t open = listing.rfind('[');
  const size_t close = listing.rfind(']');
  // A "]" before the last "[" encloses nothing either: the name cannot be read.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return errors::fail(fmt::format("could not determine host name from file name {}", listing));
  }
  return std::string(listing.substr(open + 1, close - open - 1));
}

errors::Result<std::string> listInstallerImages() {
  std::string output;
  const process::Command listing{
      .argv = {"bash", "-c", installerImageCommand},
      .env = std::nullopt,
      .in = process::NullInput{},
      .out = process::captureInto(output),
      .err = process::Discard{},
      .timeout = std::nullopt,
  };
  const errors::Result<process::Exit> ran = process::run(listing);
  if (!ran || !ran->success()) {
    const errors::Error failure = ran ? process::exitError(*ran) : ran.error();
    return errors::fail(fmt::format("could not execute command to get host: {}", failure.message()));
  }
  return output;
}

namespace {

errors::Result<vantrosa::URL> baseURLFromInstallerImage(bool useSSL) {
  const errors::Result<std::string> listing = listInstallerImages();
  if (!listing) return errors::fail(listing.error());

  if (std::count(listing->begin(), listing->end(), '\n') > 1) {
    notifyError(multipleImagesMessage);
    return errors::fail(errMultipleInstallerImages);
  }

  const errors::Result<std::string> bracketed = bracketedHostPort(*listing);
  if (!bracketed) return errors::fail(bracketed.error());
  const commandline::HostPort hostPort = commandline::splitImageHostPort(*bracketed);
  // The scheme and the default port follow the command line, never the image.
  const std::string baseURL = buildServerBaseURL(hostPort.host, hostPort.port, useSSL);
  if (baseURL.empty()) return errors::fail("could not build server base URL");
  return vantrosa::URL::parse(baseURL);
}

}  // namespace

errors::Result<vantrosa::URL> getServerBaseURL(const commandline::Options& options) {
  const std::string baseURL = buildServerBaseURL(options.Host(), options.Port(), options.UseSSL());
  if (!baseURL.empty()) {
    bxlog::Devf("Command line arguments specified known host: {}", baseURL);
    return vantrosa::URL::parse(baseURL);
  }
  bxlog::Devf("Command line arguments did not specify a known host to connect to, detecting from file...");
  return baseURLFromInstallerImage(options.UseSSL());
}

}  // namespace client
