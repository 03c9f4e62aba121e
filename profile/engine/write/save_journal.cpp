#include "profile/engine/write/save_journal.h"

#include <string.h>

namespace vantor {
namespace {

// At both ends of a journal: the last bytes of a file that ends in one.
constexpr char kMagic[8] = {'V', 'N', 'T', 'R', 'J', 'N', 'L', '4'};
constexpr size_t kNumberDigits = 16;  // a 64-bit number in hex
// The header: the magic, then where the range goes, its byte count and the
// file's new length.
constexpr size_t kHeaderBytes = sizeof kMagic + 3 * kNumberDigits;
// The trailer: where the journal starts, its checksum, the magic.
constexpr size_t kTrailerBytes = 2 * kNumberDigits + sizeof kMagic;
// The checksum covers the journal up to the checksum itself.
constexpr size_t kUnsummedBytes = kNumberDigits + sizeof kMagic;

// Each byte of the range is stored with its high bit flipped, so that the
// text's line ends become bytes no line ends at; the three bytes that would
// become a NUL, an LF or a CR are stored as a NUL and a letter.
constexpr unsigned char kFlip = 0x80;
constexpr char kEscape = '\0';
constexpr char kEscapedNul = '0';
constexpr char kEscapedLineFeed = 'n';
constexpr char kEscapedReturn = 'r';

// The bytes compared at a time in search of the first and the last that differ.
constexpr size_t kCompareBlock = 256;

constexpr uint64_t kHashPrime = 1099511628211ull;
constexpr int kHashFold = 29;

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Whether any byte of `word` is `byte` (the bit trick of strlen).
bool HasByte(uint64_t word, unsigned char byte) {
  const uint64_t v = word ^ (kEveryByte * byte);
  return ((v - kEveryByte) & ~v & kHighBits) != 0;
}

// Whether `c`, flipped, would be a NUL, an LF or a CR.
bool NeedsEscape(char c) {
  const char flipped = static_cast<char>(c ^ kFlip);
  return flipped == '\0' || flipped == '\n' || flipped == '\r';
}

// The first byte at or after `p` that needs an escape, or `end`: eight at a
// time, since a range may be megabytes long and mostly needs none. Each of
// the three has its high bit set, which text's bytes mostly have not.
const char* NextToEscape(const char* p, const char* end) {
  constexpr unsigned char kNul = kFlip, kLineFeed = '\n' | kFlip, kReturn = '\r' | kFlip;
  while (end - p >= static_cast<ptrdiff_t>(sizeof(uint64_t))) {
    uint64_t word;
    memcpy(&word, p, sizeof word);
    if ((word & kHighBits) != 0 &&
        (HasByte(word, kNul) || HasByte(word, kLineFeed) || HasByte(word, kReturn)))
      break;
    p += sizeof word;
  }
  while (p < end && !NeedsEscape(*p)) ++p;
  return p;
}

// Appends `count` bytes from `p` to `out`, each flipped.
void AppendFlipped(std::string* out, const char* p, size_t count) {
  const size_t at = out->size();
  out->resize(at + count);
  char* const flipped = &(*out)[at];
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= count; i += sizeof(uint64_t)) {
    uint64_t word;
    memcpy(&word, p + i, sizeof word);
    word ^= kHighBits;
    memcpy(flipped + i, &word, sizeof word);
  }
  for (; i < count; ++i) flipped[i] = static_cast<char>(p[i] ^ kFlip);
}

void AppendNumber(std::string* out, uint64_t value) {
  static const char kDigits[] = "0123456789abcdef";
  char digits[kNumberDigits];
  for (size_t i = kNumberDigits; i-- > 0; value >>= 4) digits[i] = kDigits[value & 0xf];
  out->append(digits, sizeof digits);
}

bool ParseNumber(const char* digits, uint64_t* value) {
  uint64_t v = 0;
  for (size_t i = 0; i < kNumberDigits; ++i) {
    const char c = digits[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    v = v << 4 | static_cast<uint64_t>(digit);
  }
  *value = v;
  return true;
}

void AppendEscaped(std::string* out, std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    const char* special = NextToEscape(p, end);
    AppendFlipped(out, p, static_cast<size_t>(special - p));
    if (special == end) break;
    const char flipped = static_cast<char>(*special ^ kFlip);
    out->push_back(kEscape);
    out->push_back(flipped == '\0' ? kEscapedNul : flipped == '\n' ? kEscapedLineFeed : kEscapedReturn);
    p = special + 1;
  }
}

bool Unescape(std::string_view escaped, std::string* out) {
  const char* p = escaped.data();
  const char* const end = p + escaped.size();
  while (p < end) {
    const void* found = memchr(p, kEscape, static_cast<size_t>(end - p));
    const char* escape = found != nullptr ? static_cast<const char*>(found) : end;
    AppendFlipped(out, p, static_cast<size_t>(escape - p));
    if (escape == end) break;
    if (escape + 1 == end) return false;
    char flipped;
    switch (escape[1]) {
      case kEscapedNul:
        flipped = '\0';
        break;
      case kEscapedLineFeed:
        flipped = '\n';
        break;
      case kEscapedReturn:
        flipped = '\r';
        break;
      default:
        return false;
    }
    out->push_back(static_cast<char>(flipped ^ kFlip));
    p = escape + 2;
  }
  return true;
}

}  // namespace

uint64_t JournalHash(uint64_t hash, const void* data, size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= count; i += sizeof(uint64_t)) {
    uint64_t word;
    memcpy(&word, bytes + i, sizeof word);
    hash = (hash ^ word) * kHashPrime;
    hash ^= hash >> kHashFold;
  }
  for (; i < count; ++i) hash = (hash ^ bytes[i]) * kHashPrime;
  return hash;
}

std::string JournalRegion(uint64_t length, const FileChange& change) {
  std::string region;
  MakeJournalRegion(length, change, &region);
  return region;
}

void MakeJournalRegion(uint64_t length, const FileChange& change, std::string* out) {
  std::string& region = *out;
  // Past the new length, so that writing the range leaves the journal
  // whole and a NUL between the new text and it: a cut that a power loss
  // undoes then leaves no byte past the text that reads as a line, whatever
  // part of the next save's region overwrites this one. In an empty file
  // past a mark's length of NULs, which no mark of the former format is.
  uint64_t start = (change.length > length ? change.length : length) + 1;
  if (length == 0 && start < kMarkBytes) start = kMarkBytes;
  region.assign(static_cast<size_t>(start - length), '\0');
  region.reserve(region.size() + kHeaderBytes + change.bytes.size() + kTrailerBytes);
  const size_t journal = region.size();
  region.append(kMagic, sizeof kMagic);
  AppendNumber(&region, change.offset);
  AppendNumber(&region, change.bytes.size());
  AppendNumber(&region, change.length);
  AppendEscaped(&region, change.bytes);
  AppendNumber(&region, start);
  AppendNumber(&region, JournalHash(kJournalHashStart, region.data() + journal, region.size() - journal));
  region.append(kMagic, sizeof kMagic);
}

bool EndsLikeJournal(std::string_view tail, uint64_t length) {
  static_assert(kJournalTailBytes == kTrailerBytes, "the tail a read looks at is the trailer");
  if (tail.size() < kTrailerBytes || length < kHeaderBytes + kTrailerBytes) return false;
  const char* const trailer = tail.data() + tail.size() - kTrailerBytes;
  uint64_t start = 0, checksum = 0;
  return memcmp(trailer + 2 * kNumberDigits, kMagic, sizeof kMagic) == 0 && ParseNumber(trailer, &start) &&
         ParseNumber(trailer + kNumberDigits, &checksum) && start <= length - kHeaderBytes - kTrailerBytes;
}

bool FindSaveJournal(std::string_view file, SaveJournal* journal) {
  const uint64_t size = file.size();
  if (!EndsLikeJournal(file, size)) return false;
  const char* const trailer = file.data() + size - kTrailerBytes;
  uint64_t start = 0, checksum = 0;
  if (!ParseNumber(trailer, &start) || !ParseNumber(trailer + kNumberDigits, &checksum)) return false;
  if (start > size - kHeaderBytes - kTrailerBytes) return false;
  const char* const header = file.data() + start;
  uint64_t offset = 0, count = 0, length = 0;
  if (memcmp(header, kMagic, sizeof kMagic) != 0 || !ParseNumber(header + sizeof kMagic, &offset) ||
      !ParseNumber(header + sizeof kMagic + kNumberDigits, &count) ||
      !ParseNumber(header + sizeof kMagic + 2 * kNumberDigits, &length)) {
    return false;
  }
  if (length > start || offset > length || count > length - offset) return false;
  if (JournalHash(kJournalHashStart, header, static_cast<size_t>(size - kUnsummedBytes - start)) != checksum)
    return false;
  journal->bytes.clear();
  journal->bytes.reserve(static_cast<size_t>(count));
  const std::string_view escaped(header + kHeaderBytes,
                                 static_cast<size_t>(size - kTrailerBytes - start - kHeaderBytes));
  if (!Unescape(escaped, &journal->bytes) || journal->bytes.size() != count) return false;
  journal->start = start;
  FileChange& change = journal->change;
  change = FileChange{};
  change.offset = offset;
  change.bytes = journal->bytes;
  change.length = length;
  return true;
}

std::string ContentUnder(std::string_view file, const FileChange& change) {
  std::string content(file.substr(0, static_cast<size_t>(change.length)));
  content.replace(static_cast<size_t>(change.offset), change.bytes.size(), change.bytes);
  return content;
}

size_t LengthWithoutTornJournal(std::string_view file) {
  const size_t lastLineEnd = file.rfind('\n');
  const size_t lastLine = lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + 1;
  const size_t nul = file.find('\0', lastLine);
  if (nul == std::string_view::npos) return file.size();
  // A NUL first is the mark of a save of the former format (its tag
  // follows), not cut: that save's journal is elsewhere (marked_save.h). A
  // journal appended to an empty file starts with a whole mark's length of
  // NULs (JournalRegion).
  if (nul == 0 && (file.size() < kMarkBytes || file.find_first_not_of('\0') < kMarkBytes)) return file.size();
  return nul;
}

FileChange WholeFileChange(std::string_view bytes) {
  FileChange change;
  change.bytes = bytes;
  change.length = bytes.size();
  if (!bytes.empty())
    memcpy(change.first, bytes.data(), bytes.size() < kMarkBytes ? bytes.size() : kMarkBytes);
  return change;
}

FileChange ChangeBetween(std::string_view stored, std::string_view bytes) {
  const size_t shorter = stored.size() < bytes.size() ? stored.size() : bytes.size();
  size_t prefix = 0;
  while (prefix + kCompareBlock <= shorter && memcmp(&stored[prefix], &bytes[prefix], kCompareBlock) == 0)
    prefix += kCompareBlock;
  while (prefix < shorter && stored[prefix] == bytes[prefix]) ++prefix;
  size_t suffix = 0;
  // Bytes past the range stay only where nothing moves.
  if (stored.size() == bytes.size()) {
    const size_t size = bytes.size();
    while (suffix + kCompareBlock <= size - prefix &&
           memcmp(&stored[size - suffix - kCompareBlock], &bytes[size - suffix - kCompareBlock],
                  kCompareBlock) == 0) {
      suffix += kCompareBlock;
    }
    while (suffix < size - prefix && stored[size - 1 - suffix] == bytes[size - 1 - suffix]) ++suffix;
  }
  FileChange change = WholeFileChange(bytes);
  change.offset = prefix;
  change.bytes = bytes.substr(prefix, bytes.size() - suffix - prefix);
  return change;
}

}  // namespace vantor
