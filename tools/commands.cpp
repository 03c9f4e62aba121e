#include "tools/commands.h"

#include <iostream>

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

void PrintTableHelp(std::ostream& out, const std::string& path, const CommandTable& table) {
  out << "usage: " << path << " COMMAND [ARGS...]\n\ncommands:\n";
  for (const Command* command : table.commands) {
    const std::string name = command->name;
    out << "  " << name << std::string(name.size() < kNameColumn ? kNameColumn - name.size() : 1, ' ')
        << command->summary << "\n";
  }
  out << "\n'" << path << " COMMAND --help' describes one command.\n"
      << "Exit codes: " << kExitOk << " done, " << kExitFailed << " the library refused or found nothing, " << kExitUsage
      << " a bad command line, " << kExitFileError << " a file not found or not written.\n";
}

void PrintCommandHelp(std::ostream& out, const std::string& path, const Command& command) {
  if (command.subcommands != nullptr) {
    out << command.summary << "\n\n";
    PrintTableHelp(out, path, *command.subcommands);
    return;
  }
  out << command.help;
}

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
      PrintCommandHelp(std::cout, path + " " + command->name, *command);
      return kExitOk;
    }
    PrintTableHelp(std::cout, path, table);
    return kExitOk;
  }
  const Command* command = Find(table, name);
  if (command == nullptr) {
    std::cerr << path << ": unknown command '" << name << "'\nTry '" << path << " --help'.\n";
    return kExitUsage;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  const std::string commandPath = path + " " + command->name;
  if (command->subcommands != nullptr) return Dispatch(commandPath, *command->subcommands, rest);
  return RunLeaf(commandPath, *command, rest);
}

const CommandTable& ToolCommands() {
  static const CommandTable kTable{{&kDemoCommand, &kProfileCommand, &kPluginsCommand, &kAddrCommand, &kServiceCommand}};
  return kTable;
}

}  // namespace vantor::tool
