// The command table of vantor.exe: every command and command group with its
// one-line summary and its help text, and the dispatcher that runs one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/tool_args.h"

namespace vantor::tool {

struct Command;

struct CommandTable {
  std::vector<const Command*> commands;
};

// A command runs `run` with its arguments; a command group (run is null)
// picks one of its `subcommands` by the next argument.
struct Command {
  const char* name;
  const char* summary;
  const char* help;  // usage line(s) and description, printed by --help
  int (*run)(ArgList& args);
  const CommandTable* subcommands;
};

// Runs the command that `args` names within `table`; `path` is the command
// prefix for messages ("vantor", "vantor profile"). Errors are reported on
// stderr; the result is the exit code.
int Dispatch(const std::string& path, const CommandTable& table, const std::vector<std::string>& args);

// The commands, one per source file.
extern const Command kDemoCommand;
extern const Command kProfileCommand;
extern const Command kPluginsCommand;
extern const Command kAddrCommand;
extern const Command kServiceCommand;
extern const Command kVersionCommand;

// The top-level table.
const CommandTable& ToolCommands();

}  // namespace vantor::tool
