#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/errors/error.hpp"
#include "support/fileio/fileio.hpp"

// Whose hand-off file may be replaced and whose may be read. The files sit at
// fixed names in a world-writable folder and may be used as root, so anyone
// could have put something at those names first.
namespace handoff {

// Whether a process running as `self` may put a new file in the place of an
// entry owned by `entryOwner`, in a folder owned by `folderOwner`: in a
// folder with the sticky bit, as /tmp, only the entry's owner, the folder's
// owner and root may; elsewhere the folder's write access decides alone.
bool mayReplace(uid_t self, uid_t entryOwner, uid_t folderOwner, bool folderSticky);

// Fails, before anything is written, when something stands at `path` that
// this process may not replace by mayReplace: "cannot replace PATH: another
// user's file is in the way (owned by NAME, uid N); root must remove it".
// Nothing at `path`, or something this process may replace, is no error.
errors::Status checkReplaceable(const std::string& path);

// What the read rule looks at, as the open file (fstat) tells it.
struct FileFacts {
  bool regular = false;  // a regular file, not a folder, pipe, device or socket
  nlink_t links = 0;
  uid_t owner = 0;
  std::uintmax_t size = 0;
};

// Whose file a reader takes, and how large.
struct ReadRule {
  uid_t user = 0;             // the user the reader acts for
  bool rootMayOwn = true;     // whether a file of root's counts too
  std::size_t maxBytes = 0;   // the file's limit, shared with its writer
};

// Why a file is refused, or Readable.
enum class ReadVerdict { Readable, NotRegular, HardLinked, ForeignOwner, TooLarge };

// The read rule: a regular file with one link, owned by the rule's user (or
// root, when the rule allows it), of at most maxBytes bytes. A second link
// could make another file's content pass for a hand-off file.
ReadVerdict judgeReadable(const FileFacts& facts, const ReadRule& rule);

// Opens the hand-off file at `path` for reading and decides on the open file:
// a symbolic link is not followed, a named pipe is not waited on, and the file
// must pass judgeReadable. What is read from the returned descriptor is the
// file that was judged, whatever happens at `path` afterwards. The error says
// which file and why ("PATH belongs to NAME (uid N), not to ...").
errors::Result<fileio::UniqueFd> openHandoffFile(const std::string& path, const ReadRule& rule);

// "NAME (uid N)", or "uid N" for an id with no user name.
std::string userText(uid_t user);

}  // namespace handoff
