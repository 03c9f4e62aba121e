#include "profile/engine/read/read_cache.h"

#include <string.h>

#include <atomic>
#include <new>

#include "profile/engine/write/marked_save.h"
#include "profile/engine/write/save_journal.h"
#include "profile/engine/write/reader_gate.h"
#include "profile/engine/read/scan_window.h"

namespace vantor {

// One allocation: this record, then the key, the file's bytes, the header
// starts, the bucket links and the buckets. The table holds one reference,
// every read that scans the copy one more; the last one frees it.
struct CopyRecord {
  std::atomic<int32_t> references{1};
  FileStamp stamp;
  TextMode mode = kStreamTextMode;
  uint64_t lastUse = 0;
  size_t blockSize = 0;
  const char* key = nullptr;
  CopyView view;
};

namespace {

constexpr uint32_t kHashBasis = 2166136261u;  // FNV-1a
constexpr uint32_t kHashPrime = 16777619u;
constexpr size_t kAlignment = alignof(CopyRecord) > alignof(uint32_t) ? alignof(CopyRecord)
                                                                      : alignof(uint32_t);

struct Table {
  CopyRecord* slots[kMostCachedFiles];
  size_t bytes;
  uint64_t useClock;
  uint64_t hits;
  uint64_t fills;
};
// Zero-initialised before any constructor runs; guarded by the cache lock.
Table table;
std::atomic<int64_t> clockShift{0};

size_t RoundUp(size_t value) { return (value + kAlignment - 1) / kAlignment * kAlignment; }

}  // namespace

void CopyFree::operator()(CopyRecord* record) const {
  record->~CopyRecord();
  ::operator delete(static_cast<void*>(record));
}

namespace {

// Removes slot `i` from the table and gives back the table's reference, to be
// dropped outside the lock.
CopyRef TakeSlot(size_t i) {
  CopyRecord* record = table.slots[i];
  table.slots[i] = nullptr;
  if (record != nullptr) table.bytes -= record->blockSize;
  return CopyRef::Adopt(record);
}

size_t FindSlot(const char* key) {
  for (size_t i = 0; i < kMostCachedFiles; ++i) {
    if (table.slots[i] != nullptr && strcmp(table.slots[i]->key, key) == 0) return i;
  }
  return kMostCachedFiles;
}

size_t LeastRecentlyUsedSlot() {
  size_t oldest = kMostCachedFiles;
  for (size_t i = 0; i < kMostCachedFiles; ++i) {
    if (table.slots[i] == nullptr) continue;
    if (oldest == kMostCachedFiles || table.slots[i]->lastUse < table.slots[oldest]->lastUse) oldest = i;
  }
  return oldest;
}

// Records every header line's start and its name's hash (kept in the
// bucket links until the chains are made).
class IndexVisitor {
 public:
  IndexVisitor(const char* bytes, uint32_t* starts, uint32_t* hashes, size_t capacity)
      : bytes_(bytes), starts_(starts), hashes_(hashes), capacity_(capacity) {}

  bool WantsEveryPiece() const { return false; }
  BracketProbe Probe() const { return BracketProbe(); }  // every header is indexed
  bool MayOpen(std::string_view) const { return true; }
  void OnPiece(std::string_view text) {
    const LineInfo info = ClassifyLine(text);
    if (info.kind != LineKind::kHeader) return;
    if (count_ == capacity_) {
      overflowed_ = true;
      return;
    }
    starts_[count_] = static_cast<uint32_t>(text.data() - bytes_);
    hashes_[count_] = FoldedNameHash(info.name);
    ++count_;
  }
  size_t Count() const { return count_; }
  bool Overflowed() const { return overflowed_; }

 private:
  const char* bytes_;
  uint32_t* starts_;
  uint32_t* hashes_;
  size_t capacity_;
  size_t count_ = 0;
  bool overflowed_ = false;
};

uint32_t BucketCountFor(size_t headers) {
  uint32_t count = 1;
  while (count < headers * 2) count <<= 1;
  return count;
}

// Links the headers of each bucket in file order.
void MakeChains(CopyView& view, uint32_t* links, uint32_t* buckets, uint32_t bucketCount) {
  for (uint32_t i = 0; i < bucketCount; ++i) buckets[i] = kNoHeader;
  for (uint32_t i = view.headerCount; i-- > 0;) {
    const uint32_t bucket = links[i] & view.bucketMask;
    links[i] = buckets[bucket];
    buckets[bucket] = i;
  }
}

std::atomic<void (*)(void*)> fillHook{nullptr};
std::atomic<void*> fillHookContext{nullptr};

enum class WholeCopy {
  kKeepable,
  kNotKept,  // read whole, but from a network file system: answers this read only
  kFailed,
};

// Reads the whole file into `bytes`: kFailed unless the file opened is the
// one stamped, unchanged, and held exactly its size. The name may have come
// to stand for another file since the stamp was taken: its bytes are never
// kept under the stamped file's stamp.
WholeCopy ReadWhole(const char* path, const FileStamp& stamp, char* bytes) {
  const size_t size = static_cast<size_t>(stamp.size);
  if (void (*hook)(void*) = fillHook.load()) hook(fillHookContext.load());
  BulkFile file;
  if (file.Open(path) != OpenOutcome::kOpened) return WholeCopy::kFailed;
  const ReaderPass pass(file.Handle());  // a rewrite waits for this read too
  if (!OpenFileMatchesStamp(file.Handle(), stamp)) return WholeCopy::kFailed;
  size_t filled = 0;
  while (filled < size) {
    const size_t got = file.Read(bytes + filled, size - filled);
    if (got == 0) return WholeCopy::kFailed;
    filled += got;
  }
  char beyond;
  // A save cut short is never kept.
  if (file.Read(&beyond, 1) != 0 ||
      StartsWithSaveMark(std::string_view(bytes, size < kMarkBytes ? size : kMarkBytes)) ||
      EndsLikeJournal(std::string_view(bytes, size), size)) {
    return WholeCopy::kFailed;
  }
  return IsOnLocalFileSystem(file.Handle()) ? WholeCopy::kKeepable : WholeCopy::kNotKept;
}

// Puts the record into the table in place of any copy of its key, evicting
// the least recently used ones to make room.
void Publish(CopyRef record) {
  CopyRef dropped[kMostCachedFiles + 1];  // released after the lock, on return
  size_t droppedCount = 0;
  {
    ReadCacheGuard guard;
    const size_t same = FindSlot(record->key);
    if (same != kMostCachedFiles) dropped[droppedCount++] = TakeSlot(same);
    for (;;) {
      size_t free = kMostCachedFiles;
      for (size_t i = 0; i < kMostCachedFiles && free == kMostCachedFiles; ++i) {
        if (table.slots[i] == nullptr) free = i;
      }
      if (free != kMostCachedFiles && table.bytes + record->blockSize <= kMostCachedBytes) {
        record->lastUse = ++table.useClock;
        table.bytes += record->blockSize;
        table.slots[free] = record.Release();  // the table's reference now
        ++table.fills;
        break;
      }
      dropped[droppedCount++] = TakeSlot(LeastRecentlyUsedSlot());
    }
  }
}

void EmptyTable() {
  CopyRef dropped[kMostCachedFiles];  // released after the lock
  ReadCacheGuard guard;
  for (size_t i = 0; i < kMostCachedFiles; ++i) dropped[i] = TakeSlot(i);
}

// Frees what is kept when the library is unloaded. No lock: no thread runs
// in the library then, and at process exit a thread ended while holding the
// lock would never release it.
struct TableReleaser {
  ~TableReleaser() {
    for (size_t i = 0; i < kMostCachedFiles; ++i) TakeSlot(i);  // each dropped at once
  }
} tableReleaser;

}  // namespace

uint32_t FoldedNameHash(std::string_view trimmedName) {
  uint32_t hash = kHashBasis;
  for (const char c : trimmedName) hash = (hash ^ static_cast<uint8_t>(FoldNameCase(c))) * kHashPrime;
  return hash;
}

CachedRead::CachedRead(const char* path, TextMode mode) : mode_(mode) {
  if (ReadCacheSwitchedOff()) return;  // copies taken before stay, unused, until dropped
  if (path == nullptr || !MakeCacheKey(path, key_, sizeof key_)) return;
  if (!QueryFileStamp(key_, &stamp_) || !stamp_.isPlainFile || stamp_.changeTime == 0) return;
  const int64_t age = CurrentStampTime() + clockShift.load(std::memory_order_relaxed) - stamp_.changeTime;
  const bool old = age >= kRecentChangeTicks;
  CopyRef stale;  // dropped after the lock
  {
    ReadCacheGuard guard;
    const size_t slot = FindSlot(key_);
    if (slot != kMostCachedFiles) {
      CopyRecord* record = table.slots[slot];
      if (old && record->stamp == stamp_ && record->mode == mode_) {
        record->lastUse = ++table.useClock;
        ++table.hits;
        held_ = CopyRef::Share(record);
        return;
      }
      stale = TakeSlot(slot);
    }
  }
  fillable_ = old && stamp_.size <= kMostBytesPerCopy;
}

CachedRead::~CachedRead() = default;

const CopyView* CachedRead::Copy() const { return held_ ? &held_->view : nullptr; }

namespace {

// Where each part of a copy's one allocation lies, for `headers` headers.
struct CopyLayout {
  size_t keyOffset, bytesOffset, startsOffset, linksOffset, bucketsOffset, blockSize;
  uint32_t bucketCount;
  CopyLayout(size_t keyLength, size_t size, size_t headers)
      : keyOffset(RoundUp(sizeof(CopyRecord))),
        bytesOffset(keyOffset + keyLength),
        startsOffset(RoundUp(bytesOffset + size)),
        linksOffset(startsOffset + headers * sizeof(uint32_t)),
        bucketsOffset(linksOffset + headers * sizeof(uint32_t)),
        bucketCount(BucketCountFor(headers)) {
    blockSize = bucketsOffset + bucketCount * sizeof(uint32_t);
  }
};

// A block laid out for `layout`, its record made, key and stamp set; null
// when memory runs out.
CopyRef MakeCopy(const CopyLayout& layout, const char* key, size_t keyLength, const FileStamp& stamp,
                 TextMode mode) {
  void* block = ::operator new(layout.blockSize, std::nothrow);
  if (block == nullptr) return CopyRef();
  CopyRef record = CopyRef::Adopt(new (block) CopyRecord);
  record->stamp = stamp;
  record->mode = mode;
  record->blockSize = layout.blockSize;
  char* kept = static_cast<char*>(block) + layout.keyOffset;
  memcpy(kept, key, keyLength);
  record->key = kept;
  return record;
}

char* BytesOf(const CopyRef& record, const CopyLayout& layout) {
  return reinterpret_cast<char*>(record.Get()) + layout.bytesOffset;
}

}  // namespace

std::string_view CachedRead::Take(const char* path) {
  const size_t size = static_cast<size_t>(stamp_.size);
  const size_t keyLength = strlen(key_) + 1;
  // A file that fits the large scan window is read there first, so that the
  // copy is made once its headers are counted.
  if (size <= kLargeScanWindowSize) {
    window_.emplace();
    if (window_->Data() != nullptr) {
      const WholeCopy read = ReadWhole(path, stamp_, window_->Data());
      if (read != WholeCopy::kFailed) {
        keepable_ = read == WholeCopy::kKeepable;
        return std::string_view(window_->Data(), size);
      }
      window_.reset();
      return {};
    }
    window_.reset();
  }
  // Room for the headers a file of this size mostly has; a file with more
  // is moved to a block of the right size once they are counted.
  guessedHeaders_ = size / kBytesPerGuessedHeader + 1;
  CopyLayout layout(keyLength, size, guessedHeaders_);
  if (layout.blockSize > kMostBytesPerCopy) {
    guessedHeaders_ = 0;
    layout = CopyLayout(keyLength, size, 0);
    if (layout.blockSize > kMostBytesPerCopy) return {};
  }
  CopyRef record = MakeCopy(layout, key_, keyLength, stamp_, mode_);
  if (!record) return {};
  char* bytes = BytesOf(record, layout);
  const WholeCopy read = ReadWhole(path, stamp_, bytes);
  if (read == WholeCopy::kFailed) return {};  // the file changed under the read
  keepable_ = read == WholeCopy::kKeepable;
  filling_ = std::move(record);
  return std::string_view(bytes, size);
}

void CachedRead::Keep(size_t headerCount) {
  if (!keepable_) return;  // the bytes Take gave go with this read
  const size_t size = static_cast<size_t>(stamp_.size);
  const size_t keyLength = strlen(key_) + 1;
  CopyRef record = std::move(filling_);
  CopyLayout layout(keyLength, size, guessedHeaders_);
  if (window_.has_value()) {
    layout = CopyLayout(keyLength, size, headerCount);
    guessedHeaders_ = headerCount;
    if (layout.blockSize <= kMostBytesPerCopy) record = MakeCopy(layout, key_, keyLength, stamp_, mode_);
    if (record) memcpy(BytesOf(record, layout), window_->Data(), size);
    window_.reset();
  }
  if (!record) return;
  if (headerCount > guessedHeaders_) {
    const CopyLayout exact(keyLength, size, headerCount);
    if (exact.blockSize > kMostBytesPerCopy) return;
    CopyRef moved = MakeCopy(exact, key_, keyLength, stamp_, mode_);
    if (!moved) return;
    memcpy(BytesOf(moved, exact), BytesOf(record, layout), size);
    record = std::move(moved);
    layout = exact;
  }
  auto* base = reinterpret_cast<unsigned char*>(record.Get());
  char* bytes = BytesOf(record, layout);
  auto* starts = reinterpret_cast<uint32_t*>(base + layout.startsOffset);
  auto* links = reinterpret_cast<uint32_t*>(base + layout.linksOffset);
  auto* buckets = reinterpret_cast<uint32_t*>(base + layout.bucketsOffset);
  const size_t capacity = headerCount > guessedHeaders_ ? headerCount : guessedHeaders_;
  IndexVisitor index(bytes, starts, links, capacity);
  PieceScanner scanner(mode_);
  scanner.Scan(bytes, bytes + size, true, index);
  if (index.Overflowed()) return;
  CopyView& view = record->view;
  view.bytes = bytes;
  view.size = size;
  view.headerStarts = starts;
  view.nextInBucket = links;
  view.buckets = buckets;
  view.headerCount = static_cast<uint32_t>(index.Count());
  view.bucketMask = layout.bucketCount - 1;
  MakeChains(view, links, buckets, layout.bucketCount);
  Publish(std::move(record));
}

void ForgetCachedCopy(const char* path) {
  char key[kCacheKeyCapacity];
  if (path == nullptr || !MakeCacheKey(path, key, sizeof key)) return;
  CopyRef dropped;  // released after the lock
  ReadCacheGuard guard;
  const size_t slot = FindSlot(key);
  if (slot != kMostCachedFiles) dropped = TakeSlot(slot);
}

ReadCacheCounters ReadCacheCountersForTests() {
  ReadCacheGuard guard;
  ReadCacheCounters counters;
  counters.hits = table.hits;
  counters.fills = table.fills;
  counters.bytes = table.bytes;
  for (CopyRecord* record : table.slots) counters.copies += record != nullptr ? 1 : 0;
  return counters;
}

void ShiftReadCacheClockForTests(int64_t ticks) { clockShift.store(ticks); }

void SetReadCacheFillHookForTests(void (*hook)(void*), void* context) {
  fillHookContext.store(context);
  fillHook.store(hook);
}

void EmptyReadCache() { EmptyTable(); }

}  // namespace vantor
