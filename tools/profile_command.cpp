// vantor profile: the library's profile, or a named file, through the
// profile exports; and the scrambled formats, which only this tool writes.
#include <climits>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exports/vantor.h"
#include "tools/commands.h"
#include "tools/host_system.h"
#include "tools/scramble_file.h"

namespace vantor::tool {

namespace {

// RunWhere both hands this name to the library's search and appends it to the two candidate
// directories; its path comparisons hold only while all three use the same name.
constexpr char kProfileFileName[] = "zebqrv.dat";
constexpr char kSetupKey[] = "SOFTWARE\\halden\\qrv\\SETUP";
constexpr char kSetupValue[] = "Path";
constexpr uint32_t kValueBufferSize = 4096;       // the engine's longest value and its terminator
constexpr uint32_t kFirstListBufferSize = 65536;  // a list that fills it is read again, larger
// Doubling from 65536 lands exactly on this value, so ReadList tries nine sizes at most: 65536,
// 131072 and so on up to 16777216.
constexpr uint32_t kLargestListBufferSize = 16u << 20;
constexpr uint32_t kListCutMargin = 2;  // a cut list's count is the size less 2
constexpr DWORD kPathBufferSize = MAX_PATH;
// Two defaults no stored value equals at once tell a missing key from any value.
constexpr char kMissingA[] = "\x01missing\x01";
constexpr char kMissingB[] = "\x02missing\x02";

// The library's profile for the life of the object: start-up locates it.
class LibrarySession {
 public:
  // A failed start is only recorded here; OpenTarget asks Started() and turns it into the error
  // the user sees.
  LibrarySession() : started_(VantorStartup() == VANTOR_OK) {}
  ~LibrarySession() {
    // Shutdown is paired with a start that succeeded, so an object whose start failed leaves the
    // library alone.
    if (started_) VantorShutdown();
  }
  // A copy would carry started_ along and shut the library down a second time.
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;
  bool Started() const { return started_; }

 private:
  bool started_;
};

// The file a command means: a named one (--file) or the library's profile.
struct Target {
  // Empty means the library's profile. OpenTarget returns with either this or session set, not
  // both, and the four wrappers below choose their export by this field alone.
  std::optional<std::string> file;
  // Held for its lifetime only: the library must stay started until the command's last read or
  // write. The pointer lets Target be returned by value although LibrarySession cannot be copied.
  std::unique_ptr<LibrarySession> session;

  // The pointer belongs to the string in file, so it is good only while this Target lives and file
  // is unchanged. The wrappers use it just in the branch where file is set.
  const char* Path() const { return file ? file->c_str() : nullptr; }
  std::string Name() const { return file ? *file : "the library's profile"; }

  // The fallback is what the library hands back for a missing key. RunGet builds its test for a
  // missing key on that, and ReadList passes a null key to get names instead of a value.
  int32_t ReadString(const char* section, const char* key, const char* fallback, char* out,
                     uint32_t size) const {
    return file ? VantorGetPrivateProfileString(section, key, fallback, out, size, Path())
                : VantorGetProfileString(section, key, fallback, out, size);
  }
  int32_t ReadInt(const char* section, const char* key, int32_t fallback) const {
    return file ? VantorGetPrivateProfileInt(section, key, fallback, Path())
                : VantorGetProfileInt(section, key, fallback);
  }
  // Null key and value pointers go through unchanged, which RunDelete relies on to remove things.
  // Callers take a result of 0 as a failed write.
  int32_t WriteString(const char* section, const char* key, const char* value) const {
    return file ? VantorWritePrivateProfileString(section, key, value, Path())
                : VantorWriteProfileString(section, key, value);
  }
  int32_t WriteInt(const char* section, const char* key, int32_t value) const {
    return file ? VantorWritePrivateProfileInt(section, key, value, Path())
                : VantorWriteProfileInt(section, key, value);
  }
};

// Applies to a file named with --file only; the library's profile is not tested for existence.
// kMayBeNew is for RunSet, whose write may create the file.
enum class FileNeed { kMustExist, kMayBeNew };

// Settles which profile a command works on. With --file it checks the path as `need` asks and does
// not start the library; without it the library is started and stays so until the returned Target
// goes.
Target OpenTarget(ArgList& args, FileNeed need) {
  Target target;
  target.file = args.TakeOption("--file");
  if (target.file) {
    // An empty path is caught here as a usage error, before it could be reported as a missing file
    // or reach an export.
    if (target.file->empty()) throw UsageError("--file needs a path");
    if (need == FileNeed::kMustExist && !IsFile(*target.file)) {
      throw ToolError(kExitFileError, "file not found: " + *target.file);
    }
    return target;
  }
  target.session = std::make_unique<LibrarySession>();
  if (!target.session->Started())
    throw ToolError(kExitFailed, "the library does not start (VantorStartup failed)");
  return target;
}

// The count that the export returns is not used: the text runs to the first NUL. As the buffer
// starts zeroed, a call that writes nothing yields an empty string.
std::string ReadValue(const Target& target, const std::string& section, const std::string& key,
                      const char* fallback) {
  std::vector<char> out(kValueBufferSize, '\0');
  target.ReadString(section.c_str(), key.c_str(), fallback, out.data(), kValueBufferSize);
  return std::string(out.data());
}

// A list read (null section: section names; null key: key names), read again
// with a larger buffer while it may have been cut.
std::vector<std::string> ReadList(const Target& target, const char* section) {
  // The whole list is read afresh at each size, as a cut list cannot be continued from where it
  // stopped. Each round has its own buffer, so nothing of a shorter read is left over.
  for (uint32_t size = kFirstListBufferSize; size <= kLargestListBufferSize; size *= 2) {
    std::vector<char> out(size, '\0');
    const int32_t count = target.ReadString(section, nullptr, "", out.data(), size);
    // With 65536 bytes a cut list reports 65534, and 65534 + 2 reaches the size, so the next round
    // uses 131072. A complete list of just that length is read once more too, which costs time but
    // no names. The sign is tested first because a negative count would turn huge in the cast.
    if (count < 0 || uint32_t(count) + kListCutMargin >= size) continue;
    // Names end with their terminators; a name may be empty.
    std::vector<std::string> names;
    // Steps by the length of each name plus its terminator. For the bytes a, b, NUL, NUL, c, NUL
    // and a count of 6, `at` goes 0, 3, 4, 6 and the names are "ab", an empty one and "c";
    // stopping at an empty name would lose "c".
    for (size_t at = 0; at < size_t(count);) {
      names.emplace_back(out.data() + at);
      at += names.back().size() + 1;
    }
    return names;
  }
  throw ToolError(kExitFailed,
                  "the list is longer than " + std::to_string(kLargestListBufferSize) + " bytes");
}

// A note for writes into a scrambled file, whose readers do not see plain names.
void NoteScrambled(const Target& target) {
  // The note covers named files only; for the library's profile there is no path here to read
  // back.
  if (!target.file || !IsFile(*target.file)) return;
  ProfilePieces pieces;
  std::string error;
  // The note is advice after a write that already succeeded, so a file that cannot be read back is
  // passed over and the command still ends well.
  if (!ReadProfilePieces(*target.file, pieces, error)) return;
  if (const ScrambleVariant* variant = DetectScrambleVariant(pieces)) {
    std::cerr << "note: " << *target.file << " is scrambled (" << variant->marker
              << "); the library writes plain text, which its scrambled readers do not find\n";
  }
}

// ---- get, set, delete, sections, keys --------------------------------------

int RunGet(ArgList& args) {
  const bool asInt = args.TakeFlag("--int");
  const auto fallback = args.TakeOption("--default");
  Target target = OpenTarget(args, FileNeed::kMustExist);
  const std::string section = args.TakePositional("SECTION");
  const std::string key = args.TakePositional("KEY");
  args.ExpectEnd();
  // The default is parsed before the value is read, so it goes through ParseSigned whether or not
  // the key turns out to exist.
  const std::optional<int32_t> intFallback =
      asInt && fallback ? std::optional<int32_t>(ParseSigned(*fallback, "--default")) : std::nullopt;
  // A text default needs no test for a missing key, since the library itself returns the fallback.
  // With --int the test below is needed, to tell a default from a stored value that is no number.
  if (!asInt && fallback) {
    std::cout << ReadValue(target, section, key, fallback->c_str()) << "\n";
    return kExitOk;
  }
  const std::string first = ReadValue(target, section, key, kMissingA);
  // For a missing key the two reads give kMissingA and then kMissingB, so both comparisons hold. A
  // key that really stores the text of kMissingA gives it both times; the second comparison fails
  // and the key counts as present. Other values are settled by the first read alone.
  const bool missing = first == kMissingA && ReadValue(target, section, key, kMissingB) == kMissingB;
  if (missing && intFallback) {
    std::cout << *intFallback << "\n";
    return kExitOk;
  }
  if (missing) throw ToolError(kExitFailed, "[" + section + "] " + key + " not found in " + target.Name());
  if (!asInt) {
    std::cout << first << "\n";
    return kExitOk;
  }
  // The library would read the leading digits of any text; a value that is
  // not wholly a number is refused rather than printed as one.
  if (!IsWholeNumber(first)) {
    throw ToolError(kExitFailed, "[" + section + "] " + key + " in " + target.Name() + " is not a number: '" +
                                     first + "'");
  }
  // Read again through the integer export, so that the number printed is the library's own reading
  // of the text and not a second parser's. The key was found above, so the 0 is only a
  // placeholder.
  std::cout << target.ReadInt(section.c_str(), key.c_str(), 0) << "\n";
  return kExitOk;
}

int RunSet(ArgList& args) {
  const bool asInt = args.TakeFlag("--int");
  Target target = OpenTarget(args, FileNeed::kMayBeNew);
  const std::string section = args.TakePositional("SECTION");
  const std::string key = args.TakePositional("KEY");
  const std::string value = args.TakePositional("VALUE");
  args.ExpectEnd();
  // ParseSigned runs only with --int; otherwise VALUE is passed on as the text it is.
  const int32_t written = asInt ? target.WriteInt(section.c_str(), key.c_str(), ParseSigned(value, "VALUE"))
                                : target.WriteString(section.c_str(), key.c_str(), value.c_str());
  if (written == 0) {
    // A named file refuses only an empty section or key; any other failed
    // write is a file that cannot be written.
    if (target.file && (section.empty() || key.empty())) {
      // The export gives the same 0 for every cause, so this one is told from the arguments. It
      // gets the general failure code, while an unwritable file gets the file error code.
      throw ToolError(kExitFailed, "the library refuses an empty section or key name");
    }
    throw ToolError(kExitFileError,
                    "cannot write " + target.Name() +
                        " (the file or its directory is not writable, or the file is locked)");
  }
  NoteScrambled(target);
  return kExitOk;
}

int RunDelete(ArgList& args) {
  // A missing named file is reported as a file error here, apart from the exit code 1 for a key
  // that was not there.
  Target target = OpenTarget(args, FileNeed::kMustExist);
  const std::string section = args.TakePositional("SECTION");
  const auto key = args.TakeOptionalPositional();
  args.ExpectEnd();
  // Refused before anything is written: with a named file, a null key must not reach the write
  // export.
  if (!key && target.file) {
    throw UsageError("the library removes whole sections only from its own profile; name a KEY with --file");
  }
  // A null value removes the key, a null key the whole section.
  const int32_t written = target.WriteString(section.c_str(), key ? key->c_str() : nullptr, nullptr);
  // The result does not tell the causes apart, so the message names all of them.
  if (written == 0) {
    const std::string what = key ? "[" + section + "] " + *key : "[" + section + "]";
    throw ToolError(kExitFailed, "the library did not remove " + what + " from " + target.Name() +
                                     " (it is missing, the file is read-only, or it is all the file holds)");
  }
  NoteScrambled(target);
  return kExitOk;
}

int RunSections(ArgList& args) {
  Target target = OpenTarget(args, FileNeed::kMustExist);
  args.ExpectEnd();
  // A null section asks for the section names instead of the keys of one section.
  const std::vector<std::string> names = ReadList(target, nullptr);
  if (names.empty()) throw ToolError(kExitFailed, target.Name() + " holds no section");
  for (const std::string& name : names) std::cout << name << "\n";
  return kExitOk;
}

int RunKeys(ArgList& args) {
  Target target = OpenTarget(args, FileNeed::kMustExist);
  const std::string section = args.TakePositional("SECTION");
  args.ExpectEnd();
  // An empty SECTION still gives a non-null pointer, so it asks for the keys of a section with an
  // empty name and does not turn into a list of sections.
  const std::vector<std::string> names = ReadList(target, section.c_str());
  if (names.empty())
    throw ToolError(kExitFailed, "[" + section + "] in " + target.Name() + " has no keys (missing or empty)");
  for (const std::string& name : names) std::cout << name << "\n";
  return kExitOk;
}

// ---- where ---------------------------------------------------------------------

bool IsReadable(const std::string& path) {
  // Opening the file tests the right to read it as well as its existence, which is what the texts
  // in RunWhere speak of.
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

std::optional<std::string> RegisteredDirectory() {
  // One byte longer than the size given to the library, and zeroed: registry strings may be stored
  // without a terminator, and one that fills all 260 bytes still ends at the 261st.
  char data[kPathBufferSize + 1] = {};
  DWORD size = kPathBufferSize;
  DWORD type = 0;
  // `size` goes in as the room in the buffer. Any failure, be it a missing key or a missing value,
  // becomes an empty result, which RunWhere prints as "none".
  if (VantorGetRegValue(HKEY_LOCAL_MACHINE, kSetupKey, kSetupValue, &type, reinterpret_cast<BYTE*>(data),
                        &size) != VANTOR_OK) {
    return std::nullopt;
  }
  return std::string(data);
}

// Asks the library for its choice, then rebuilds both candidate paths to explain it. No
// LibrarySession is opened, as the search export is called directly. The explanation is worked out
// from the paths and has no influence on what the library picks.
int RunWhere(ArgList& args) {
  args.ExpectEnd();
  // The library's own search for a file of that name, the one start-up makes.
  char located[kPathBufferSize] = {};
  VantorPrivateIntializeProfile(kProfileFileName, located, int32_t(sizeof located));
  const std::string libraryCandidate = LibraryDirectory() + "\\" + kProfileFileName;
  const auto registered = RegisteredDirectory();
  // Without a registered directory the candidate stays empty; inRegistered tests `registered`
  // first, so the empty path is not opened.
  const std::string registeredCandidate = registered ? *registered + "\\" + kProfileFileName : "";
  const bool inLibrary = IsReadable(libraryCandidate);
  const bool inRegistered = registered && IsReadable(registeredCandidate);

  std::string why;
  // `located` starts zeroed, so an empty first byte means that no path was delivered. This test
  // must come first, before the path is compared with anything.
  if (located[0] == '\0') {
    why = "no path fits the library's buffer";
  } else if (inLibrary && libraryCandidate == located) {
    // A matching path is not enough, because the fall-back names the same file beside the library.
    // Only when that file can also be read was it found; otherwise the last branch explains the
    // choice.
    why = "found in the library's directory, which always comes first";
  } else if (inRegistered && registeredCandidate == located) {
    why = "found in the registered directory (the library's directory holds no readable " +
          std::string(kProfileFileName) + ")";
  } else {
    why = "fall-back: neither directory holds a readable " + std::string(kProfileFileName) +
          "; the library names the one beside itself, and the first write creates it";
  }
  std::cout << "profile              " << located << "\n"
            << "why                  " << why << "\n"
            << "library directory    " << LibraryDirectory()
            << (inLibrary ? " (holds it)" : " (does not hold it)") << "\n"
            << "registered directory ";
  if (registered) {
    std::cout << *registered << (inRegistered ? " (holds it)" : " (does not hold it)");
  } else {
    std::cout << "none (no value " << kSetupValue << " under HKEY_LOCAL_MACHINE\\" << kSetupKey << ")";
  }
  std::cout << "\n";
  return kExitOk;
}

// ---- scramble, unscramble ------------------------------------------------------

ProfilePieces ReadInput(const std::string& path) {
  // Tested before opening so that a missing file gets its own message; a file that exists but
  // cannot be read gets the reader's text. Both end with the same exit code.
  if (!IsFile(path)) throw ToolError(kExitFileError, "file not found: " + path);
  ProfilePieces pieces;
  std::string error;
  if (!ReadProfilePieces(path, pieces, error)) throw ToolError(kExitFileError, error);
  return pieces;
}

// IN is read whole first, so OUT may be IN itself.
void WriteOutput(const std::string& out, const std::string& text) {
  std::string error;
  if (!WriteProfileText(out, text, error)) throw ToolError(kExitFileError, error);
}

int RunScramble(ArgList& args) {
  const auto variantText = args.TakeOption("--variant");
  if (!variantText) throw UsageError("missing option --variant (0x0200 or 0x0300)");
  // The variant is settled before IN is read, so a wrong option is reported whatever state the
  // file is in.
  const ScrambleVariant* variant = FindScrambleVariant(*variantText);
  if (variant == nullptr) throw UsageError("unknown variant '" + *variantText + "' (0x0200 or 0x0300)");
  const std::string in = args.TakePositional("IN");
  const std::string out = args.TakePositional("OUT");
  args.ExpectEnd();
  const ScrambleOutcome outcome = ScrambleProfile(*variant, ReadInput(in));
  // Must stay ahead of WriteOutput: a refused file leaves OUT untouched, which matters most when
  // OUT is IN.
  if (!outcome.ok) throw ToolError(kExitFailed, in + ": " + outcome.error);
  WriteOutput(out, outcome.text);
  std::cerr << "scrambled " << in << " into " << out << " (variant " << variant->marker << ")\n";
  return kExitOk;
}

int RunUnscramble(ArgList& args) {
  const std::string in = args.TakePositional("IN");
  const std::string out = args.TakePositional("OUT");
  args.ExpectEnd();
  const ScrambleVariant* variant = nullptr;
  const ScrambleOutcome outcome = UnscrambleProfile(ReadInput(in), &variant);
  if (!outcome.ok) throw ToolError(kExitFailed, in + ": " + outcome.error);
  WriteOutput(out, outcome.text);
  // `variant` can be dereferenced here because UnscrambleProfile reports success only after it has
  // found one.
  std::cerr << "unscrambled " << in << " (variant " << variant->marker << ") into " << out << "\n";
  return kExitOk;
}

// ---- the command group -----------------------------------------------------

#define VANTOR_FILE_OPTION "  --file PATH   a named profile file instead of the library's profile\n"

// A subcommand carries a handler and a null table; kProfileCommand at the end has it the other way
// round, a null handler and the table of subcommands.
const Command kGet = {"get", "read a value",
                      "usage: vantor profile get SECTION KEY [--default TEXT] [--int] [--file PATH]\n"
                      "\n"
                      "Prints the value of KEY in SECTION. Without --default a missing key is an\n"
                      "error (exit code 1); with it the default is printed. --int reads a number\n"
                      "(decimal, or hexadecimal with 0x in a plain file) and refuses a value that\n"
                      "is not wholly one (exit code 1). Scrambled files are read like plain ones.\n"
                      "\n" VANTOR_FILE_OPTION,
                      RunGet, nullptr};
const Command kSet = {"set", "write a value",
                      "usage: vantor profile set SECTION KEY VALUE [--int] [--file PATH]\n"
                      "\n"
                      "Writes VALUE as the value of KEY in SECTION, adding both when missing; --int\n"
                      "writes a signed 32-bit number. The library writes plain text, also into a\n"
                      "scrambled file. A named file is created when missing and made writable when\n"
                      "read-only; a file that still cannot be written gives exit code 3.\n"
                      "\n" VANTOR_FILE_OPTION,
                      RunSet, nullptr};
const Command kDelete = {"delete", "remove a key or a section",
                         "usage: vantor profile delete SECTION [KEY] [--file PATH]\n"
                         "\n"
                         "Removes KEY from SECTION, or without KEY the whole section (the library's\n"
                         "own profile only). Exit code 1 when nothing was removed: the key or section\n"
                         "is missing, the file is read-only, or the section is all the file holds\n"
                         "(the library leaves no empty file).\n"
                         "\n" VANTOR_FILE_OPTION,
                         RunDelete, nullptr};
const Command kSections = {"sections", "list the section names",
                           "usage: vantor profile sections [--file PATH]\n"
                           "\n"
                           "Prints every section name, one per line, in file order; exit code 1 when\n"
                           "there is none.\n"
                           "\n" VANTOR_FILE_OPTION,
                           RunSections, nullptr};
const Command kKeys = {"keys", "list the keys of a section",
                       "usage: vantor profile keys SECTION [--file PATH]\n"
                       "\n"
                       "Prints every key of SECTION (of all sections of that name), one per line;\n"
                       "exit code 1 when there is none (the section is missing or empty).\n"
                       "\n" VANTOR_FILE_OPTION,
                       RunKeys, nullptr};
const Command kWhere = {"where", "show which file the library's profile is, and why",
                        "usage: vantor profile where\n"
                        "\n"
                        "Shows the path of the library's profile file \"zebqrv.dat\" and why it is\n"
                        "that one: found in the library's directory, found in the directory\n"
                        "registered under HKEY_LOCAL_MACHINE\\SOFTWARE\\halden\\qrv\\SETUP (value\n"
                        "Path), or the fall-back beside the library.\n",
                        RunWhere, nullptr};
const Command kScramble = {"scramble", "write a scrambled copy of a plain file",
                           "usage: vantor profile scramble --variant 0x0200|0x0300 IN OUT\n"
                           "\n"
                           "Writes OUT as IN with every section name, key and value encoded with the\n"
                           "variant's tables and the marker section added; comments, blank lines and\n"
                           "every other line are kept. The library reads OUT exactly as it reads IN.\n",
                           RunScramble, nullptr};
const Command kUnscramble = {"unscramble", "write the plain form of a scrambled file",
                             "usage: vantor profile unscramble IN OUT\n"
                             "\n"
                             "Detects the variant of IN by its marker (0x0300 first, as the library\n"
                             "does) and writes OUT with names and values decoded and the marker removed.\n",
                             RunUnscramble, nullptr};

// A new subcommand needs an entry here besides its own constant, or the profile group does not
// contain it.
const CommandTable kProfileCommands{
    {&kGet, &kSet, &kDelete, &kSections, &kKeys, &kWhere, &kScramble, &kUnscramble}};

}  // namespace

const Command kProfileCommand = {"profile", "read and write profile files; make and undo scrambled ones", "",
                                 nullptr, &kProfileCommands};

}  // namespace vantor::tool
