// vantor plugins: the plug-in files of one kind, or of every kind, in the
// library's directory or another one, as the library's search finds them.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "exports/vantor.h"
#include "plugin/plugin_kinds.h"
#include "tools/commands.h"
#include "tools/host_system.h"

namespace vantor::tool {

namespace {

constexpr uint32_t kMaxKindCode = 0xFFFFFFFFu;
// The library builds "DIR\*.ext" and "DIR\name" in 260 characters; a
// directory that leaves no room for a name is refused here.
constexpr size_t kMaxDirectoryLength = VANTOR_PLUGIN_PATH_LENGTH - sizeof "\\*.xxx" - 8;

constexpr size_t kHelpWidth = 79;  // the help texts' longest line

// The kinds by code: the one order of the help, the errors and 'all'.
std::vector<PlugInKind> KindsByCode() {
  std::vector<PlugInKind> kinds(std::begin(PlugInKinds), std::end(PlugInKinds));
  std::sort(kinds.begin(), kinds.end(),
            [](const PlugInKind& a, const PlugInKind& b) { return a.kind < b.kind; });
  return kinds;
}

std::vector<std::string> KindNames() {
  std::vector<std::string> names;
  for (const PlugInKind& row : KindsByCode())
    names.push_back(std::to_string(row.kind) + " (" + row.extension + ")");
  return names;
}

std::string KindList() {
  std::string list;
  for (const std::string& name : KindNames()) list += (list.empty() ? "" : ", ") + name;
  return list;
}

// "Kinds: 1 (kqz), ..." wrapped to the help's width.
std::string WrappedKindList() {
  std::string text = "Kinds:";
  size_t lineStart = 0;
  const std::vector<std::string> names = KindNames();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string item = names[i] + (i + 1 < names.size() ? "," : ".");
    if (text.size() - lineStart + 1 + item.size() > kHelpWidth) {
      text += "\n";
      lineStart = text.size();
    } else {
      text += " ";
    }
    text += item;
  }
  return text + "\n";
}

std::string TrimSeparators(std::string directory) {
  // A directory is used as passed, so "C:\dir\" would give doubled
  // backslashes; a drive root keeps its one.
  while (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/') &&
         directory[directory.size() - 2] != ':') {
    directory.pop_back();
  }
  return directory;
}

// Lists one kind; the number of files found.
size_t ListKind(const PlugInKind& row, const std::string* directory) {
  PlugInFindData search;
  std::memset(&search, 0, sizeof search);
  search.kind = row.kind;
  size_t found = 0;
  auto next = [&] {
    return directory != nullptr ? VantorFindPlugInEx(&search, directory->c_str()) : VantorFindPlugIn(&search);
  };
  for (uint32_t result = next(); result == VANTOR_OK; result = next()) {
    std::cout << row.kind << "\t" << row.extension << "\t" << search.filePath << "\n";
    ++found;
  }
  VantorFindPlugInClose(&search);
  return found;
}

int RunPlugins(ArgList& args) {
  const std::string kindText = args.TakePositional("KIND");
  const auto directoryArg = args.TakeOptionalPositional();
  args.ExpectEnd();

  const bool all = kindText == "all";
  const PlugInKind* only = nullptr;
  if (!all) {
    const uint32_t code = ParseUnsigned(kindText, kMaxKindCode, "KIND");
    for (const PlugInKind& row : PlugInKinds) {
      if (row.kind == code) only = &row;
    }
    if (only == nullptr)
      throw UsageError("no plug-in kind " + kindText + "; the kinds are " + KindList() + ", or all");
  }

  std::string directory;
  if (directoryArg) {
    directory = TrimSeparators(*directoryArg);
    if (directory.size() > kMaxDirectoryLength) {
      throw UsageError("directory path too long (at most " + std::to_string(kMaxDirectoryLength) +
                       " characters)");
    }
    if (!IsDirectory(directory)) throw ToolError(kExitFileError, "directory not found: " + directory);
  }
  const std::string shown = directoryArg ? directory : LibraryDirectory() + " (the library's directory)";
  const std::string* searched = directoryArg ? &directory : nullptr;

  size_t found = 0;
  for (const PlugInKind& row : KindsByCode()) {
    if (all || row.kind == only->kind) found += ListKind(row, searched);
  }
  std::cout.flush();
  std::cerr << found << " plug-in file(s) " << (all ? "of every kind" : "of kind " + kindText) << " in "
            << shown << "\n";
  return found == 0 ? kExitFailed : kExitOk;
}

// The kinds come from the library's table, so the help cannot drift from it.
const std::string kPluginsHelp =
    "usage: vantor plugins KIND|all [DIR]\n"
    "\n"
    "Lists the plug-in files that the library's search finds, one per line: kind\n"
    "code, extension, full path, separated by tabs; the count goes to stderr, and\n"
    "the exit code is 1 when there is none. KIND is a kind code or 'all' for every\n"
    "kind; DIR defaults to the library's own directory.\n"
    "\n" +
    WrappedKindList();

}  // namespace

const Command kPluginsCommand = {"plugins", "list the plug-in files of a kind", kPluginsHelp.c_str(),
                                 RunPlugins, nullptr};

}  // namespace vantor::tool
