// vantor plugins: the plug-in files of one kind, or of every kind, in the
// library's directory or another one, as the library's search finds them.
#include <cstring>
#include <iostream>
#include <string>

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

std::string KindList() {
  std::string list;
  for (const PlugInKind& row : PlugInKinds) {
    list += std::string(list.empty() ? "" : ", ") + std::to_string(row.kind) + " (" + row.extension + ")";
  }
  return list;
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
  for (const PlugInKind& row : PlugInKinds) {
    if (all || &row == only) found += ListKind(row, searched);
  }
  std::cout.flush();
  std::cerr << found << " plug-in file(s) " << (all ? "of every kind" : "of kind " + kindText) << " in "
            << shown << "\n";
  return found == 0 ? kExitFailed : kExitOk;
}

}  // namespace

const Command kPluginsCommand = {
    "plugins", "list the plug-in files of a kind",
    "usage: vantor plugins KIND|all [DIR]\n"
    "\n"
    "Lists the plug-in files that the library's search finds, one per line: kind\n"
    "code, extension, full path, separated by tabs; the count goes to stderr, and\n"
    "the exit code is 1 when there is none. KIND is a kind code or 'all' for every\n"
    "kind; DIR defaults to the library's own directory.\n"
    "\n"
    "Kinds: 1 kqz, 11 wqv, 12 zxt, 13 vqj, 14 gqx, 15 lqz, 20 fqx, 21 hqj,\n"
    "100 pqk, 200 sxq, 300 bqz, 400 zqw, 500 mqx, 600 yqz, 700 jqv, 999 cqj.\n",
    RunPlugins, nullptr};

}  // namespace vantor::tool
