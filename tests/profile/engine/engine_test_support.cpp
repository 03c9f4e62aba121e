#include "tests/profile/engine/engine_test_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "profile/engine/platform/file_system.h"
#include "profile/engine/read/read_cache.h"

namespace vantor::test {

namespace fs = std::filesystem;

void SetReadOnly(const std::string& path, bool readOnly) {
  fs::permissions(path, fs::perms::owner_write, readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

std::string FixturePath(const std::string& name) { return std::string(VANTOR_ENGINE_FIXTURES) + "/" + name; }

std::string CopyFixture(const support::TempDirectory& dir, const std::string& name) {
  const std::string copy = dir.Path(name);
  WriteBytes(copy, ReadBytes(FixturePath(name)));
  return copy;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here makes a late write error show; the stream's destructor would swallow it.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::string OnDisk(const std::string& text) {
#ifdef _WIN32
  std::string bytes;
  for (char c : text) {
    // "a\nb" becomes "a\r\nb"; text that already has CR LF would end up with two CRs.
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
#else
  return text;
#endif
}

std::string ListDirectory(const support::TempDirectory& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string list;
  for (const auto& name : names) list += name + ";";
  return list;
}

namespace {
constexpr int64_t kAnHourAhead = int64_t{3600} * kStampTicksPerSecond;
}  // namespace

ReadCacheClockAhead::ReadCacheClockAhead() {
  EmptyReadCache();
  ShiftReadCacheClockForTests(kAnHourAhead);
}

ReadCacheClockAhead::~ReadCacheClockAhead() {
  ShiftReadCacheClockForTests(0);
  EmptyReadCache();
}

FileStamp StampOf(const std::string& path) {
  char key[kCacheKeyCapacity];
  FileStamp stamp;
  if (!MakeCacheKey(path.c_str(), key, sizeof key) || !QueryFileStamp(key, &stamp)) {
    throw std::runtime_error("cannot stamp " + path);
  }
  return stamp;
}

void WaitForLaterChangeTime(const std::string& path) {
  const int64_t changed = StampOf(path).changeTime;
  const std::string probe = path + ".tick";
  // The probe is rewritten beside the file until its change time moves on: with the file at 100, a
  // probe at 100 goes round again and one at 101 ends the wait.
  while (true) {
    WriteBytes(probe, "tick");
    if (StampOf(probe).changeTime > changed) break;
  }
  RemoveFile(probe.c_str());
}

CacheUse::CacheUse(bool copies) : copies_(copies) {
  EmptyReadCache();
  if (copies_) ShiftReadCacheClockForTests(kAnHourAhead);
  // The hit counter is a running total, so this is the baseline: 7 here and 10 later make Hits()
  // give 3.
  startHits_ = ReadCacheCountersForTests().hits;
}

CacheUse::~CacheUse() {
  ShiftReadCacheClockForTests(0);
  EmptyReadCache();
}

void CacheUse::BeforeWrite(const std::string& path) const {
  // A file that does not exist yet cannot be stamped, and StampOf would throw.
  if (copies_ && fs::exists(path)) WaitForLaterChangeTime(path);
}

uint64_t CacheUse::Hits() const { return ReadCacheCountersForTests().hits - startHits_; }

}  // namespace vantor::test
