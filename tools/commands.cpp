#include "tools/commands.h"

#include <iostream>

#include "tools/host_system.h"

namespace vantor::tool {

namespace {

constexpr size_t kNameColumn = 12;  // width of the command names in a help listing

const Command* Find(const CommandTable& table, const std::string& name) {
  for (const Command* command : table.commands) {
    if (name == command->name) return command;
  }
  return nullptr;
}

bool IsHelpWord(const std::string& word) { return word == "--help" || word == "-h" || word == "help"; }

// "vantor --version" and "vantor -V" are "vantor version".
bool IsVersionAlias(const std::string& word) { return word == "--version" || word == "-V"; }

// The one table of exit codes that every command follows.
void PrintExitCodes(std::ostream& out) {
  out << "exit codes:\n"
      << "  " << kExitOk << "  done\n"
      << "  " << kExitFailed << "  the library refused or found nothing\n"
      << "  " << kExitUsage << "  a bad command line\n"
      << "  " << kExitFileError << "  a file missing or not writable\n"
      << "Every failure gives its reason on stderr; results go to stdout, summaries\n"
      << "and notes to stderr.\n";
}

// The tool's own version and the loaded library's.
int PrintVersion() {
  std::cout << "vantor.exe " << VANTOR_TOOL_VERSION << "\n";
  const std::string version = LibraryFileVersion();
  if (version.empty()) {
    std::cout.flush();
    std::cerr << "vantor: Vantor.dll has no readable version resource\n";
    return kExitFailed;
  }
  std::cout << "Vantor.dll " << version << " (" << LibraryPath() << ")\n";
  return kExitOk;
}

void PrintTableHelp(std::ostream& out, const std::string& path, const CommandTable& table) {
  out << "usage: " << path << " COMMAND [ARGS...]\n\ncommands:\n";
  for (const Command* command : table.commands) {
    const std::string name = command->name;
    out << "  " << name << std::string(name.size() < kNameColumn ? kNameColumn - name.size() : 1, ' ')
        << command->summary << "\n";
  }
  out << "\n'" << path << " COMMAND --help' or '" << path << " help COMMAND...' describes one command";
  if (path == "vantor") out << ";\n'vantor --version' and 'vantor -V' are 'vantor version'";
  out << ".\n\n";
  PrintExitCodes(out);
}

void PrintCommandHelp(std::ostream& out, const std::string& path, const Command& command) {
  if (command.subcommands != nullptr) {
    out << command.summary << "\n\n";
    PrintTableHelp(out, path, *command.subcommands);
    return;
  }
  out << command.help << "\n";
  PrintExitCodes(out);
}

// Help is looked for before the command runs, so nothing is executed then. Both handlers flush
// stdout so that results already printed stay ahead of the error; only a UsageError adds the hint
// to try --help.
int RunLeaf(const std::string& path, const Command& command, const std::vector<std::string>& args) {
  ArgList list(args);
  if (list.WantsHelp()) {
    PrintCommandHelp(std::cout, path, command);
    return kExitOk;
  }
  try {
    return command.run(list);
  } catch (const UsageError& e) {
    std::cout.flush();
    std::cerr << path << ": " << e.what() << "\nTry '" << path << " --help'.\n";
    return e.ExitCode();
  } catch (const ToolError& e) {
    std::cout.flush();
    std::cerr << path << ": " << e.what() << "\n";
    return e.ExitCode();
  }
}

}  // namespace

int Dispatch(const std::string& path, const CommandTable& table, const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cerr << path << ": missing command\n";
    PrintTableHelp(std::cerr, path, table);
    return kExitUsage;
  }
  const std::string& name = args[0];
  if (IsHelpWord(name)) {
    if (args.size() > 1) {
      const Command* command = Find(table, args[1]);
      if (command == nullptr) {
        std::cerr << path << ": unknown command '" << args[1] << "'\nTry '" << path << " --help'.\n";
        return kExitUsage;
      }
      // "help profile get": the help of the subcommand, not of its group.
      if (command->subcommands != nullptr && args.size() > 2) {
        std::vector<std::string> rest{"help"};
        rest.insert(rest.end(), args.begin() + 2, args.end());
        return Dispatch(path + " " + command->name, *command->subcommands, rest);
      }
      PrintCommandHelp(std::cout, path + " " + command->name, *command);
      return kExitOk;
    }
    PrintTableHelp(std::cout, path, table);
    return kExitOk;
  }
  const bool topLevel = &table == &ToolCommands();
  const Command* command = topLevel && IsVersionAlias(name) ? &kVersionCommand : Find(table, name);
  if (command == nullptr) {
    std::cerr << path << ": unknown command '" << name << "'\nTry '" << path << " --help'.\n";
    return kExitUsage;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  const std::string commandPath = path + " " + name;  // as typed, also for an alias
  if (command->subcommands != nullptr) return Dispatch(commandPath, *command->subcommands, rest);
  return RunLeaf(commandPath, *command, rest);
}

namespace {

int RunVersion(ArgList& args) {
  args.ExpectEnd();
  return PrintVersion();
}

}  // namespace

const Command kVersionCommand = {
    "version", "the versions of the tool and of Vantor.dll",
    "usage: vantor version\n"
    "       vantor --version\n"
    "       vantor -V\n"
    "\n"
    "Shows the version of vantor.exe, then the file version of the Vantor.dll it\n"
    "loaded, with that file's path. Exit code 1 when the library's version\n"
    "resource cannot be read.\n",
    RunVersion, nullptr};

const CommandTable& ToolCommands() {
  static const CommandTable kTable{
      {&kDemoCommand, &kProfileCommand, &kPluginsCommand, &kAddrCommand, &kServiceCommand, &kVersionCommand}};
  return kTable;
}

}  // namespace vantor::tool
