// Replaces the whole content of a text file so that a failure never loses
// the old content: the new text goes to a temporary file in the same
// directory, reaches the disk, and only then takes the old file's place.
#pragma once

#include <string>
#include <string_view>

namespace vantor {

// How many temporary names a save tries before it gives up.
constexpr int kTemporaryNameAttempts = 8;

// The name of the `attempt`-th temporary file for `path`: beside it, and
// particular to this process.
std::string TemporaryPathFor(const char* path, int attempt);

// Writes `bytes`, as they are, as the whole content of `path`. False, with the old file left as it was, when
// the file is read-only or a directory, or any step fails. Where the directory takes no temporary file, the
// file is rewritten in place; false then when any write fails.
bool SaveFileBytes(const char* path, std::string_view bytes);

}  // namespace vantor
