#include "tools/tool_args.h"

#include <limits>

namespace vantor::tool {

namespace {

constexpr char kEndOfOptions[] = "--";

// Only the first character after the dash is tested: "-5" and "-5x" are positional, "-x" and "-.5"
// are options.
bool LooksLikeOption(const std::string& text) {
  // A lone "-" is a positional argument (as is a negative number).
  return text.size() > 1 && text[0] == '-' && !(text[1] >= '0' && text[1] <= '9');
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

UsageError Repeated(const std::string& name) { return UsageError("option " + name + " repeated"); }

UsageError BadNumber(const std::string& text, const std::string& what) {
  return UsageError("bad number for " + what + ": '" + text + "'");
}

}  // namespace

ArgList::ArgList(std::vector<std::string> args) {
  bool optionsEnded = false;
  for (auto& text : args) {
    // Only the first "--" is dropped; a later one is kept as a positional argument.
    if (!optionsEnded && text == kEndOfOptions) {
      optionsEnded = true;
      continue;
    }
    const bool isOption = !optionsEnded && LooksLikeOption(text);
    args_.push_back(Arg{std::move(text), isOption, false});
  }
}

bool ArgList::WantsHelp() const {
  for (const auto& a : args_) {
    if (a.isOption && (a.text == "--help" || a.text == "-h")) return true;
  }
  return false;
}

// Every option takes one value or none: one given twice is a usage error of
// its own, not an unknown option.
std::optional<std::string> ArgList::TakeOption(const std::string& name) {
  const std::string withValue = name + "=";
  std::optional<std::string> value;
  for (size_t i = 0; i < args_.size(); ++i) {
    Arg& a = args_[i];
    if (a.taken || !a.isOption) continue;
    const bool joined = a.text.compare(0, withValue.size(), withValue) == 0;
    if (!joined && a.text != name) continue;
    if (value) throw Repeated(name);
    a.taken = true;
    if (joined) {
      value = a.text.substr(withValue.size());
      continue;
    }
    if (i + 1 >= args_.size() || args_[i + 1].taken || args_[i + 1].isOption) {
      throw UsageError("option " + name + " needs a value");
    }
    args_[i + 1].taken = true;
    value = args_[i + 1].text;
  }
  return value;
}

bool ArgList::TakeFlag(const std::string& name) {
  bool found = false;
  for (auto& a : args_) {
    if (a.taken || !a.isOption || a.text != name) continue;
    if (found) throw Repeated(name);
    a.taken = true;
    found = true;
  }
  return found;
}

std::optional<std::string> ArgList::TakeOptionalPositional() {
  for (auto& a : args_) {
    if (a.taken) continue;
    if (a.isOption) throw UsageError("unknown option " + a.text);
    a.taken = true;
    return a.text;
  }
  return std::nullopt;
}

std::string ArgList::TakePositional(const std::string& what) {
  auto text = TakeOptionalPositional();
  if (!text) throw UsageError("missing argument " + what);
  return *text;
}

void ArgList::ExpectEnd() const {
  for (const auto& a : args_) {
    if (a.taken) continue;
    if (a.isOption) throw UsageError("unknown option " + a.text);
    throw UsageError("unexpected argument '" + a.text + "'");
  }
}

size_t ArgList::PositionalCount() const {
  size_t count = 0;
  for (const auto& a : args_) count += (!a.taken && !a.isOption) ? 1 : 0;
  return count;
}

uint32_t ParseUnsigned(const std::string& text, uint32_t max, const std::string& what) {
  // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and fails at the
  // 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const size_t start = hex ? 2 : 0;
  if (text.size() == start) throw BadNumber(text, what);
  uint64_t value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (hex ? !IsHexDigit(c) : !IsDigit(c)) throw BadNumber(text, what);
    // Setting bit 0x20 folds upper case to lower, so 'F' and 'f' both give 15.
    const uint64_t digit = IsDigit(c) ? uint64_t(c - '0') : uint64_t((c | 0x20) - 'a' + 10);
    value = value * (hex ? 16 : 10) + digit;
    // Checking after each digit keeps value within 32 bits before the next multiplication, so the
    // 64-bit sum cannot wrap. With max 255, "256" runs 2, 25, 256 and is refused.
    if (value > max) {
      throw UsageError("number for " + what + " out of range: '" + text + "' (at most " +
                       std::to_string(max) + ")");
    }
  }
  return static_cast<uint32_t>(value);
}

int32_t ParseSigned(const std::string& text, const std::string& what) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  if (digits.empty() || !IsDigit(digits[0])) throw BadNumber(text, what);
  // One above the largest int32_t, 2147483648, so that "-2147483648" is accepted; the same digits
  // without a sign are refused after the loop.
  constexpr uint64_t kMagnitudeMax = uint64_t(std::numeric_limits<int32_t>::max()) + 1;
  uint64_t magnitude = 0;
  for (char c : digits) {
    if (!IsDigit(c)) throw BadNumber(text, what);
    magnitude = magnitude * 10 + uint64_t(c - '0');
    if (magnitude > kMagnitudeMax) throw UsageError("number for " + what + " out of range: '" + text + "'");
  }
  if (!negative && magnitude == kMagnitudeMax)
    throw UsageError("number for " + what + " out of range: '" + text + "'");
  // Negated in 64 bits, since 2147483648 does not fit in int32_t before the sign is applied.
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
}

bool IsWholeNumber(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(" \t");
  std::string number = text.substr(first, last - first + 1);
  // Only a lower-case "0x" without a sign counts here, unlike ParseUnsigned, which also takes
  // "0X".
  if (number.size() > 2 && number[0] == '0' && number[1] == 'x') {
    return number.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
  }
  // A lone sign leaves nothing and gives false. Size is not checked, so digits too long for 32
  // bits still pass.
  if (number[0] == '-' || number[0] == '+') number.erase(0, 1);
  return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace vantor::tool
