// A process-wide cache of the bytes of recently read profile files, which a
// read uses only when one attribute query proves the file unchanged since
// the copy was taken: size, last write time, change time and attributes
// (Windows: creation time too; where the system gives them, device and file
// number) all as they were. The change
// time moves on every write, rename into place and attribute change; a file
// whose change time lies within kRecentChangeTicks of now (or ahead of it)
// is read from the disk and not kept, so that a change within one tick of
// a coarse clock is never missed. A file system that keeps no change time
// (0) is never cached. Writes of the library drop the copy in this process;
// other processes' writes move the change time.
//
// What the proof cannot see: a file locked against reading after its copy
// was taken still reads from the copy; a caller that sets the change time
// itself (Windows allows it through the file's basic information), a
// writer through a mapped view whose times are set late, and a clock set
// back by more than the age rule can make a changed file look unchanged.
// The stamp carries the file's identity where the one query gives it
// (POSIX: device and inode; Windows 10 version 1709 and later: the file's
// index, though not its volume), so a name turned to another file is seen
// at once; where the system answers only the attributes query (older
// Windows, Wine 8) a name turned to another file of the same size, all four
// times and the same attributes is not noticed, and on Windows a name turned
// to a file of another volume with the same index as well. A copy is kept
// only when the file read through its handle has the stamp taken by name,
// so the name turning while the copy is read keeps nothing. Network file
// systems, whose clients cache attributes, are left to the disk.
//
// A copy is kept with an index of its section headers, so that a read of a
// value or of a section's keys scans only the sections of that name; the
// scan itself is the engine's (the same PieceScanner over the same bytes).
// A read served from a copy allocates nothing; taking a copy reads the file
// once and allocates once (twice for a file larger than the large scan
// window with more headers than one per kBytesPerGuessedHeader bytes).
//
// The host turns the cache off with the environment variable
// VANTOR_PROFILE_CACHE=0, asked on every read: reads then neither use nor
// take copies (copies taken before stay, bounded, until they are dropped).
#pragma once

#include <optional>

#include <stddef.h>
#include <stdint.h>

#include <string_view>

#include "core/counted_ref.h"
#include "profile/engine/read/bulk_scan.h"
#include "profile/engine/format/ini_line.h"
#include "profile/engine/platform/read_cache_system.h"
#include "profile/engine/read/scan_window.h"
#include "profile/engine/format/text_scan.h"

namespace vantor {

// The bounds: at most this many files, this many bytes in all (file bytes,
// index and name), and a single file only up to kMostBytesPerCopy.
constexpr size_t kMostCachedFiles = 8;
constexpr size_t kMostCachedBytes = 16u << 20;
constexpr size_t kMostBytesPerCopy = 8u << 20;
static_assert(kMostBytesPerCopy <= kMostCachedBytes, "a copy that may be kept must fit in an empty cache");
// Changes younger than this leave the file to the disk: coarse file times
// (two seconds on FAT) cannot tell two changes within one tick apart.
constexpr int64_t kRecentChangeTicks = 21 * kStampTicksPerSecond / 10;

constexpr uint32_t kNoHeader = 0xFFFFFFFFu;
// A copy is first made with room for one header in this many bytes.
constexpr size_t kBytesPerGuessedHeader = 256;

// A kept file: its bytes and, in file order, where each section header's
// line starts, with a hash chain over the headers' folded names.
struct CopyView {
  const char* bytes = nullptr;
  size_t size = 0;
  const uint32_t* headerStarts = nullptr;
  const uint32_t* nextInBucket = nullptr;  // the next header of the same bucket, or kNoHeader
  const uint32_t* buckets = nullptr;       // the first header of each bucket, or kNoHeader
  uint32_t headerCount = 0;
  uint32_t bucketMask = 0;
};

// The hash of a trimmed name as NamesMatch compares it (a to z folded).
uint32_t FoldedNameHash(std::string_view trimmedName);

struct CopyRecord;

// Frees a copy whose last counted reference went.
struct CopyFree {
  void operator()(CopyRecord* record) const;
};
using CopyRef = CountedRef<CopyRecord, CopyFree>;

// One read's use of the cache: on construction the file is stamped and
// looked up; a copy found is held until destruction.
class CachedRead {
 public:
  CachedRead(const char* path, TextMode mode);
  ~CachedRead();
  CachedRead(const CachedRead&) = delete;
  CachedRead& operator=(const CachedRead&) = delete;

  // The copy that answers this read, or null.
  const CopyView* Copy() const;
  // No copy, but the file may be kept: it is old enough and small enough.
  bool MayFill() const { return fillable_; }
  // Reads the file at `path`, once, whole into a new copy and gives its
  // bytes, which the read then scans; empty when it is not read whole as
  // stamped (the read then scans the file itself).
  std::string_view Take(const char* path);
  // Indexes the copy Take made, whose scan met `headerCount` headers, and
  // keeps it, unless the file lies on a network file system.
  void Keep(size_t headerCount);

 private:
  char key_[kCacheKeyCapacity];
  FileStamp stamp_;
  TextMode mode_;
  bool fillable_ = false;
  bool keepable_ = false;  // what Take read may be kept (not of a network file system)
  CopyRef held_;
  CopyRef filling_;                        // taken, not yet kept
  std::optional<LargeScanWindow> window_;  // or the bytes taken are here
  size_t guessedHeaders_ = 0;
};

// Drops the copy of `path`, if one is kept; the writer calls it after a save.
void ForgetCachedCopy(const char* path);

// The sections a scan reads: by name, or every header (a list of section
// names, or more names than a cached scan follows).
constexpr size_t kMostWantedSections = 16;
struct SectionsWanted {
  std::string_view names[kMostWantedSections];  // trimmed
  size_t count = 0;
  bool everyHeader = false;

  void Add(const char* name) {
    if (name == nullptr) return;  // matches no header
    if (count == kMostWantedSections) {
      everyHeader = true;
      return;
    }
    names[count++] = Trim(name);
  }
};

// Passes the pieces of the copy to the visitor as ScanFileWith passes those
// of the file, except for the sections that no wanted name can match: each
// section read is scanned from its header line to the next header (or the
// end), in file order.
template <typename Visitor>
void ScanCopy(const CopyView& copy, TextMode mode, const SectionsWanted& wanted, Visitor& visitor) {
  auto scanRange = [&](size_t begin, size_t end) {
    PieceScanner scanner(mode);
    scanner.Scan(copy.bytes + begin, copy.bytes + end, true, visitor);
  };
  if (wanted.everyHeader) {
    scanRange(0, copy.size);
    return;
  }
  uint32_t cursors[kMostWantedSections];
  for (size_t i = 0; i < wanted.count; ++i) {
    cursors[i] =
        copy.headerCount == 0 ? kNoHeader : copy.buckets[FoldedNameHash(wanted.names[i]) & copy.bucketMask];
  }
  for (;;) {
    uint32_t next = kNoHeader;
    for (size_t i = 0; i < wanted.count; ++i) next = cursors[i] < next ? cursors[i] : next;
    if (next == kNoHeader) return;
    const size_t end = next + 1 < copy.headerCount ? copy.headerStarts[next + 1] : copy.size;
    scanRange(copy.headerStarts[next], end);
    for (size_t i = 0; i < wanted.count; ++i) {
      if (cursors[i] == next) cursors[i] = copy.nextInBucket[next];
    }
  }
}

// Counts the headers a scan meets, for the index of a copy.
template <typename Visitor>
class HeaderCounter {
 public:
  explicit HeaderCounter(Visitor& visitor) : visitor_(visitor) {}
  bool WantsEveryPiece() const { return visitor_.WantsEveryPiece(); }
  BracketProbe Probe() const { return BracketProbe(); }  // every header is counted
  bool MayOpen(std::string_view) const { return true; }
  void OnPiece(std::string_view text) {
    if (ClassifyLine(text).kind == LineKind::kHeader) ++headers_;
    visitor_.OnPiece(text);
  }
  size_t Headers() const { return headers_; }

 private:
  Visitor& visitor_;
  size_t headers_ = 0;
};

// The engine's scan of the file at `path` (see ScanFileWith), answered from
// a kept copy when the cache proves it current, and taking a copy when the
// file may be kept.
template <typename Visitor>
OpenOutcome ScanThroughCache(const char* path, TextMode mode, const SectionsWanted& wanted,
                             Visitor& visitor) {
  CachedRead cached(path, mode);
  if (const CopyView* copy = cached.Copy()) {
    ScanCopy(*copy, mode, wanted, visitor);
    return OpenOutcome::kOpened;
  }
  if (!cached.MayFill()) return ScanFileWith(path, mode, visitor);
  const std::string_view bytes = cached.Take(path);
  if (bytes.data() == nullptr) return ScanFileWith(path, mode, visitor);
  // The one read of the file: the copy's bytes answer this read too.
  HeaderCounter<Visitor> counter(visitor);
  PieceScanner scanner(mode);
  scanner.Scan(bytes.data(), bytes.data() + bytes.size(), true, counter);
  cached.Keep(counter.Headers());
  return OpenOutcome::kOpened;
}

// For tests: what the cache did, a shift of its clock (so that a file
// written now counts as old), and emptying it.
struct ReadCacheCounters {
  uint64_t hits = 0;
  uint64_t fills = 0;
  size_t copies = 0;
  size_t bytes = 0;
};
ReadCacheCounters ReadCacheCountersForTests();
void ShiftReadCacheClockForTests(int64_t ticks);
// For tests: `hook` runs when a copy is about to be read from the disk,
// after the file was stamped (null: none).
void SetReadCacheFillHookForTests(void (*hook)(void*), void* context);
void EmptyReadCache();

}  // namespace vantor
