// Command-line handling of the host tool: the argument list of one command,
// number parsing, and the errors that end a command with a message and an
// exit code. Platform-neutral, so that it is tested natively too.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantor::tool {

// Exit codes of vantor.exe.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;     // the operation ran and did not succeed
constexpr int kExitUsage = 2;      // bad command line
constexpr int kExitFileError = 3;  // an input file is missing or an output cannot be written

// Ends a command: the message goes to stderr, the code is the exit code.
class ToolError : public std::runtime_error {
 public:
  ToolError(int exitCode, const std::string& message) : std::runtime_error(message), exitCode_(exitCode) {}
  int ExitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// A bad command line; the caller adds a pointer to the command's help.
class UsageError : public ToolError {
 public:
  explicit UsageError(const std::string& message) : ToolError(kExitUsage, message) {}
};

// The arguments of one command. Options ("--name VALUE" or "--name=VALUE")
// are taken first, from any position; the positional arguments then follow in
// order. "--" ends the options: everything after it is positional.
class ArgList {
 public:
  explicit ArgList(std::vector<std::string> args);

  // True when the list asks for help ("--help" or "-h" before any "--").
  bool WantsHelp() const;
  // An option's value, or nothing when it is not given; a UsageError when it
  // is given twice or its value is missing.
  std::optional<std::string> TakeOption(const std::string& name);
  // Whether the flag is given; a UsageError when it is given twice.
  bool TakeFlag(const std::string& name);
  // The next positional argument; a UsageError names `what` when it is missing.
  std::string TakePositional(const std::string& what);
  std::optional<std::string> TakeOptionalPositional();
  // A UsageError for anything left over (an unknown option or an extra argument).
  void ExpectEnd() const;
  size_t PositionalCount() const;

 private:
  struct Arg {
    std::string text;
    bool isOption;  // looks like an option and stands before "--"
    bool taken;
  };
  std::vector<Arg> args_;
};

// Unsigned number in decimal or 0x-prefixed hexadecimal, at most `max`;
// anything else (sign, junk, overflow, empty) is a UsageError naming `what`.
uint32_t ParseUnsigned(const std::string& text, uint32_t max, const std::string& what);
// Signed 32-bit decimal number.
int32_t ParseSigned(const std::string& text, const std::string& what);

// True when `text`, less blanks around it, is a whole number as the library
// reads one: an optional sign and decimal digits, or "0x" and hexadecimal
// digits. The library itself reads the leading digits of any text ("12abc"
// as 12, "Office" as 0); the tool refuses such values instead.
bool IsWholeNumber(const std::string& text);

}  // namespace vantor::tool
