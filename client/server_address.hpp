#pragma once

#include <string>
#include <string_view>

#include "client/commandline/commandline.hpp"
#include "client/vantrosa/url.hpp"
#include "support/errors/error.hpp"

// Where the print server is: from the command line's host_port, or else from
// the file name of the mounted installer disk image (on Linux, the backing
// file of a loop device), which carries host_port between square brackets.
namespace client {

// Lists the mounted installer disk images, one line each, for bash to run;
// chosen per operating system.
extern const char* const installerImageCommand;

inline constexpr const char* multipleImagesMessage =
    "It looks like you already have more than one Vantrosa Print installer mounted on your computer. Please "
    "unmount them and retry the installation.";

// Standard output of installerImageCommand: the mounted installer images, one
// a line; an error when it could not run or listed none.
errors::Result<std::string> listInstallerImages();

// More than one installer image is mounted; the user has been told already.
extern const errors::Sentinel errMultipleInstallerImages;

// "scheme://host:port", the scheme and the default port chosen by useSSL
// ("https" and 9164, else "http" and 9163); empty when the host is empty.
std::string buildServerBaseURL(const std::string& host, const std::string& port, bool useSSL);

// The text between the last "[" and the last "]" of the disk-image listing.
errors::Result<std::string> bracketedHostPort(std::string_view listing);

// The print server's base URL from the command line, or from the mounted
// installer image when the command line names no host.
errors::Result<vantrosa::URL> getServerBaseURL(const commandline::Options& options);

}  // namespace client
