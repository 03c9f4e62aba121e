// The plug-in kinds: each kind of plug-in file is told by a three-letter
// extension that stands in place of the usual DLL extension.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vantor {

struct PlugInKind {
  uint32_t kind;
  const char* extension;
};

// A search keeps the extension in a four-byte buffer.
constexpr size_t kPlugInExtensionMaxLength = 3;
constexpr size_t kPlugInKindCount = 16;

// Searched from the first row to the last; the kind codes are distinct.
inline constexpr PlugInKind PlugInKinds[kPlugInKindCount] = {
    {1, "kqz"},   {11, "wqv"},  {12, "zxt"},  {13, "vqj"},  {14, "gqx"}, {15, "lqz"},
    {100, "pqk"}, {200, "sxq"}, {300, "bqz"}, {20, "fqx"},  {21, "hqj"}, {400, "zqw"},
    {500, "mqx"}, {600, "yqz"}, {999, "cqj"}, {700, "jqv"},
};

// The extension of a kind code, or null when the code names no kind.
const char* PlugInExtension(uint32_t kind);

}  // namespace vantor
