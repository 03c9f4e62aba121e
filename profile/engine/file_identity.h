// Keeping a profile file the same file across a save that replaces it: the
// file a symbolic link names is replaced and the link stays; a file with
// other hard links, or one whose owner and access rights a new file would
// not have, takes the new text in place.
#pragma once

#include <string>
#include <string_view>

namespace vantor {

// The path of the file that `path` names once every symbolic link is
// followed; `path` itself when nothing of that name exists; empty when the
// file exists but its own path cannot be had (a save then gives up).
std::string FollowLinks(const char* path);

// More than one directory entry names the file at `path`.
bool HasOtherNames(const char* path);

// `replacement` has the owner, group and access rights of `original`: its
// security descriptor on Windows (under Wine that shows the owner's and
// everyone's Unix permission bits), owner and permission bits on POSIX.
// True when `original` does not exist.
bool HasSameAccess(const char* original, const char* replacement);

// Writes `bytes` as they are over the whole content of the existing file
// `path`, which stays the same file with all
// its names and rights. The bytes past the old end are written first, so a
// full disk fails the save before any old byte has changed, and the file is
// then cut back to its old length.
bool OverwriteKeepingFile(const char* path, std::string_view bytes);

}  // namespace vantor
