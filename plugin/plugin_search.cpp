// The plug-in search: one file of one kind per call, in a caller's directory
// or the library's own.
#include "plugin/plugin_search.h"

#include <windows.h>

#include <string_view>

#include "core/module.h"
#include "core/scoped_handle.h"
#include "plugin/plugin_kinds.h"
#include "plugin/plugin_path.h"

namespace vantor {

namespace {

constexpr uint32_t kKindNone = 0;
constexpr std::string_view kPatternBeforeExtension = "\\*.";
constexpr std::string_view kSeparator = "\\";

// A search directory, kept while the record's filePath is rewritten.
struct Directory {
  char text[kPlugInPathCapacity];
  std::string_view View() const { return BoundedText(text, sizeof text); }
};

bool LibraryDirectory(Directory* out) { return ModuleDirectory(ModuleHandle, out->text, sizeof out->text); }

bool ChooseDirectory(const char* directory, Directory* out) {
  if (directory == nullptr) return LibraryDirectory(out);
  return ComposePath(out->text, sizeof out->text, {std::string_view(directory)});
}

// filePath becomes the directory, a backslash and the name of the file found.
VantorResult ReportFoundFile(PlugInFindData* search, const Directory& directory) {
  const std::string_view name = BoundedText(search->findData.cFileName, sizeof search->findData.cFileName);
  const bool fits =
      ComposePath(search->filePath, sizeof search->filePath, {directory.View(), kSeparator, name});
  return fits ? VANTOR_OK : VANTOR_ERROR;
}

VantorResult BeginSearch(PlugInFindData* search, const char* extension, const char* directory) {
  Directory searched;
  // A directory or pattern that does not fit ends the search as one that
  // found nothing, so that neither a later call nor the close touches an
  // earlier handle.
  if (!ChooseDirectory(directory, &searched)) {
    search->findHandle = INVALID_HANDLE_VALUE;
    return VANTOR_ERROR;
  }
  if (!ComposePath(search->filePath, sizeof search->filePath,
                   {searched.View(), kPatternBeforeExtension, extension})) {
    search->findHandle = INVALID_HANDLE_VALUE;
    return VANTOR_ERROR;
  }
  search->findHandle = ::FindFirstFileA(search->filePath, &search->findData);
  if (search->findHandle == INVALID_HANDLE_VALUE) return VANTOR_ERROR;
  return ReportFoundFile(search, searched);
}

VantorResult ContinueSearch(PlugInFindData* search) {
  if (!ScopedHandle::IsHandleValid(search->findHandle)) return VANTOR_ERROR;
  std::string_view previous;
  if (!PathDirectory(BoundedText(search->filePath, sizeof search->filePath), &previous)) {
    return VANTOR_ERROR;
  }
  Directory searched;
  ComposePath(searched.text, sizeof searched.text, {previous});  // shorter than filePath, so it fits
  if (!::FindNextFileA(search->findHandle, &search->findData)) return VANTOR_ERROR;
  return ReportFoundFile(search, searched);
}

}  // namespace

VantorResult FindPlugIn(PlugInFindData* search, const char* directory) {
  // Only the first call of a search finds a kind code in the record.
  const uint32_t kind = search->kind;
  search->kind = kKindNone;
  if (kind == kKindNone) return ContinueSearch(search);
  const char* extension = PlugInExtension(kind);
  if (extension == nullptr) return VANTOR_ERROR;
  return BeginSearch(search, extension, directory);
}

int32_t ClosePlugInSearch(PlugInFindData* search) {
  // A search that found nothing, was closed already or never began has no
  // handle to close.
  if (!ScopedHandle::IsHandleValid(search->findHandle)) return kSearchNotClosed;
  // The handle lives in the caller's record between calls, so no owner holds it.
  if (!FindHandleTraits::Close(search->findHandle)) return kSearchNotClosed;
  // The closed handle names freed system memory, which a later search may be
  // given again: a second close or a continuation must not reach it.
  search->findHandle = INVALID_HANDLE_VALUE;
  return kSearchClosed;
}

}  // namespace vantor
