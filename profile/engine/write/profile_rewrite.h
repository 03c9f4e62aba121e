// The write's transformation of a profile file: the old bytes in, the new
// bytes out, in one pass and one output buffer. Every line the change does
// not touch and the line rules keep as it is (comments, blank lines, lines
// before the first header, lines longer than one read piece, header and key
// lines already in their plain form) is copied as a byte range; the other
// header and key lines are written in their plain form ("[name]",
// "key=value"). The result is the file that loading the text into a
// document of lines, changing it and writing it back in the stream's text
// mode would give.
#pragma once

#include <string>
#include <string_view>

#include "profile/engine/format/text_scan.h"

namespace vantor {

// One write's arguments, as IniWriteString takes them: `section` not null;
// a null `key` removes the first section of that name, a null `value` the
// first key line of that name in a section of that name; otherwise the
// first such key line takes the value, or the key line is added at the end
// of the first section of that name, or a new section with it at the end.
struct ProfileChange {
  const char* section = nullptr;
  const char* key = nullptr;
  const char* value = nullptr;
};

// The bytes that a line written by the engine ends with on disk.
constexpr std::string_view WrittenLineEnd(TextMode mode) { return mode == TextMode::kCrt ? "\r\n" : "\n"; }

enum class RewriteResult {
  kRewritten,
  kNotFound,    // nothing of the names to remove
  kWouldEmpty,  // the change leaves nothing: an empty file is no profile
  // The text could not be written back as it was read: it holds a NUL
  // byte, text past a Ctrl-Z (TextMode::kCrt), or a header or key line with
  // a CR followed by more text on the line (other programs end the line
  // there, and the plain form would lose what follows).
  kUnwritable,
};

// Puts into `out` the new content of a file that holds `stored` (empty for
// a file that is not there) once `change` is made; `out` has no meaning
// unless the result is kRewritten.
RewriteResult RewriteProfile(std::string_view stored, TextMode mode, const ProfileChange& change,
                             std::string* out);

}  // namespace vantor
