// The plug-in search: one file of one kind per call, in a caller's directory
// or the library's own. The search lives in the caller's record between calls.
#pragma once

#include <stdint.h>

#include "exports/vantor.h"

namespace vantor {

constexpr int32_t kSearchClosed = 0;
constexpr int32_t kSearchNotClosed = -1;

// With a kind code in `search` (non-null) begins a search of that kind's
// files in `directory` (null: the library's) and reports the first one found
// in its filePath; without one, reports the next file of the search begun.
// VANTOR_ERROR when no (further) file is found.
VantorResult FindPlugIn(PlugInFindData* search, const char* directory);

// Closes the search's handle (`search` non-null): kSearchClosed, or
// kSearchNotClosed when it has none open.
int32_t ClosePlugInSearch(PlugInFindData* search);

}  // namespace vantor
