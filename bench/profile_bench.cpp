// Profile reads and writes by file size against the floor of a read that
// keeps no cache and against the platform's own profile functions.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/profile_files.h"

namespace vantor::bench {

namespace {

constexpr uint32_t kValueCapacity = 4096;
constexpr char kNotFound[] = "NONE";
constexpr char kOwnProfileName[] = "zebqrv.dat";
// Older than the platform's "recently written" window, so that its cache holds.
constexpr int kCachedAgeSeconds = 3600;
// The library's read cache keeps only files whose last change (which no
// caller can set back) is older than 2.1 s: the benchmark waits that long
// after making the files.
constexpr DWORD kLibraryCacheAgeMilliseconds = 2300;
constexpr char kCacheSwitch[] = "VANTOR_PROFILE_CACHE";

struct SizeCase {
  int lines;
  int callsPerSample;
  double floorTarget;     // cache off: ratio against the floor, or kNoTarget
  double platformTarget;  // cache off: ratio against the platform's re-reading path, or kNoTarget
  double cachedTarget;    // cache on, unchanged file: ratio against the floor, or kNoTarget
  double changedTarget;   // cache on, right after a change: ratio against the floor, or kNoTarget
};

constexpr SizeCase kSizes[] = {
    {10, 40, kNoTarget, kNoTarget, kNoTarget, kNoTarget},
    {1000, 20, 2.0, 0.7, 0.15, 1.3},
    {100000, 4, 3.0, 0.1, 0.05, 1.3},
};

std::string Directory(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ProgramDirectory() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  return Directory(path);
}

std::string SizeLabel(int lines) {
  char label[32];
  if (lines >= 1000) {
    std::snprintf(label, sizeof label, "%d,%03d lines", lines / 1000, lines % 1000);
  } else {
    std::snprintf(label, sizeof label, "%d lines", lines);
  }
  return label;
}

// The floor of a read that keeps no cache: open, one ReadFile of every byte
// into a buffer allocated beforehand, close.
double ReadFloor(const ProfileFile& file, std::vector<char>* buffer, int calls) {
  Stopwatch watch;
  for (int i = 0; i < calls; ++i) {
    HANDLE handle = ::CreateFileA(file.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD read = 0;
    ::ReadFile(handle, buffer->data(), static_cast<DWORD>(buffer->size()), &read, nullptr);
    ::CloseHandle(handle);
  }
  return watch.Elapsed() / calls;
}

// A subject read of the last key, with its name for the table.
struct Reader {
  std::string name;
  std::function<void(char* out)> read;
};

// Every reader must give the last key's value, or its figure means nothing.
bool ReadsTheLastKey(const Reader& reader, const char* expected) {
  char out[kValueCapacity] = {};
  reader.read(out);
  if (std::strcmp(out, expected) == 0) return true;
  std::fprintf(stderr, "bench: %s read \"%s\", expected \"%s\"\n", reader.name.c_str(), out, expected);
  return false;
}

struct SizeFiles {
  ProfileFile plain;      // the platform's re-reading path changes it before every read
  ProfileFile cached;     // the same content, for the platform's cached path
  ProfileFile unchanged;  // the same content, read by the library, never changed
  ProfileFile changed;    // the same content, changed before every read by the library
  ProfileFile own;        // the same content as the library's own profile, never changed
  ProfileFile writeLib;   // copies for the two writers
  ProfileFile writePlatform;
};

bool MakeFiles(const Settings& settings, const SizeCase& size, SizeFiles* files) {
  const std::string stem = settings.dataDirectory + "profile-" + std::to_string(size.lines);
  return WriteProfileFile(stem + ".ini", size.lines, &files->plain) &&
         CopyProfileFile(files->plain, stem + "-cached.ini", &files->cached) &&
         StampWriteTime(files->cached.path, kCachedAgeSeconds) &&
         CopyProfileFile(files->plain, stem + "-unchanged.ini", &files->unchanged) &&
         CopyProfileFile(files->plain, stem + "-changed.ini", &files->changed) &&
         CopyProfileFile(files->plain, ProgramDirectory() + kOwnProfileName, &files->own) &&
         CopyProfileFile(files->plain, stem + "-write-lib.ini", &files->writeLib) &&
         CopyProfileFile(files->plain, stem + "-write-platform.ini", &files->writePlatform);
}

void RemoveFiles(const SizeFiles& files) {
  for (const ProfileFile* file : {&files.plain, &files.cached, &files.unchanged, &files.changed, &files.own,
                                  &files.writeLib, &files.writePlatform}) {
    ::DeleteFileA(file->path.c_str());
  }
}

// The library's readers of the last key of the file at `path`, and of the
// library's own profile when `withOwn`.
std::vector<Reader> LibraryReaders(const Library& library, const SizeFiles& files, const std::string& path,
                                   bool withOwn) {
  std::vector<Reader> readers;
  const std::string& section = files.plain.lastSection;
  if (library.GetPrivateProfileString != nullptr) {
    readers.push_back({"VantorGetPrivateProfileString", [&library, &section, &path](char* out) {
                         library.GetPrivateProfileString(section.c_str(), kLastKey, kNotFound, out,
                                                         kValueCapacity, path.c_str());
                       }});
  }
  if (library.GetPrivateProfileInt != nullptr) {
    readers.push_back({"VantorGetPrivateProfileInt", [&library, &section, &path](char* out) {
                         const int32_t value =
                             library.GetPrivateProfileInt(section.c_str(), kLastKey, -1, path.c_str());
                         std::snprintf(out, kValueCapacity, "%d", static_cast<int>(value));
                       }});
  }
  if (withOwn && library.GetProfileString != nullptr && library.InitializeProfile != nullptr) {
    readers.push_back({"VantorGetProfileString (own profile)", [&library, &section](char* out) {
                         library.GetProfileString(section.c_str(), kLastKey, kNotFound, out, kValueCapacity);
                       }});
  }
  return readers;
}

// Sets the library's cache switch for one sample.
class CacheSwitch {
 public:
  explicit CacheSwitch(bool on) { ::SetEnvironmentVariableA(kCacheSwitch, on ? nullptr : "0"); }
  ~CacheSwitch() { ::SetEnvironmentVariableA(kCacheSwitch, nullptr); }
  CacheSwitch(const CacheSwitch&) = delete;
  CacheSwitch& operator=(const CacheSwitch&) = delete;
};

// One untimed read first, as ChangedSampler does: the samplers run in a
// fixed cycle, and what the one before left in the processor's caches (the
// platform's cached read of a large file, say) would weigh on a read of a
// few microseconds, with four reads to a sample, as one reader's alone.
Sampler ReaderSampler(const Reader& reader, int calls, bool cacheOn) {
  return [&reader, calls, cacheOn] {
    CacheSwitch cache(cacheOn);
    char out[kValueCapacity];
    reader.read(out);
    Stopwatch watch;
    for (int i = 0; i < calls; ++i) reader.read(out);
    return watch.Elapsed() / calls;
  };
}

// Each read right after a change of the file (its write time set anew).
// One untimed read first: the first read of a file after another file's
// costs more than the next, and which sampler follows which would show.
Sampler ChangedSampler(std::function<void()> read, const std::string& path, int calls) {
  return [read, &path, calls] {
    StampWriteTime(path, 0);
    read();
    Accumulator timed;
    for (int i = 0; i < calls; ++i) {
      StampWriteTime(path, 0);
      timed.Start();
      read();
      timed.Stop();
    }
    return timed.PerOperation(calls);
  };
}

Sampler ChangedReaderSampler(const Reader& reader, const std::string& path, int calls) {
  return ChangedSampler(
      [&reader] {
        char out[kValueCapacity];
        reader.read(out);
      },
      path, calls);
}

// The floor read right after each change, as the changed readers read.
Sampler ChangedFloorSampler(const ProfileFile& file, std::vector<char>* buffer, int calls) {
  return ChangedSampler([&file, buffer] { ReadFloor(file, buffer, 1); }, file.path, calls);
}

// The library's cache takes only files whose last change is old enough;
// `madeAt`: when the last file was made.
void WaitForLibraryCacheAge(DWORD madeAt) {
  const DWORD waited = ::GetTickCount() - madeAt;
  if (waited < kLibraryCacheAgeMilliseconds) ::Sleep(kLibraryCacheAgeMilliseconds - waited);
}

void BenchReads(const Library& library, const Settings& settings, const SizeCase& size,
                const SizeFiles& files, ResultTable* table) {
  const int calls = Scaled(settings, size.callsPerSample);
  const std::string label = SizeLabel(files.plain.lines);
  const std::string section = files.plain.lastSection;
  std::vector<char> floorBuffer(static_cast<size_t>(files.plain.bytes));

  char expected[kValueCapacity] = {};
  ::GetPrivateProfileStringA(section.c_str(), kLastKey, kNotFound, expected, kValueCapacity,
                             files.plain.path.c_str());

  auto platformRead = [&section](const ProfileFile& file, char* out) {
    ::GetPrivateProfileStringA(section.c_str(), kLastKey, kNotFound, out, kValueCapacity, file.path.c_str());
  };
  std::vector<Sampler> samplers;
  samplers.push_back([&] { return ReadFloor(files.plain, &floorBuffer, calls); });
  samplers.push_back([&] {
    char out[kValueCapacity];
    Accumulator timed;
    for (int i = 0; i < calls; ++i) {
      StampWriteTime(files.plain.path, 0);  // the platform must read the file again
      timed.Start();
      platformRead(files.plain, out);
      timed.Stop();
    }
    return timed.PerOperation(calls);
  });
  samplers.push_back([&] {
    char out[kValueCapacity];
    Stopwatch watch;
    for (int i = 0; i < calls; ++i) platformRead(files.cached, out);
    return watch.Elapsed() / calls;
  });
  // Per library reader three samplers: cache on with the file unchanged,
  // cache off, and cache on right after each change.
  const std::vector<Reader> readers = LibraryReaders(library, files, files.unchanged.path, true);
  const std::vector<Reader> changedReaders = LibraryReaders(library, files, files.changed.path, false);
  std::vector<bool> correct;
  for (const Reader& reader : readers) {
    samplers.push_back(ReaderSampler(reader, calls, true));
    samplers.push_back(ReaderSampler(reader, calls, false));
    correct.push_back(ReadsTheLastKey(reader, expected));
  }
  std::vector<bool> changedCorrect;
  samplers.push_back(ChangedFloorSampler(files.changed, &floorBuffer, calls));
  for (const Reader& reader : changedReaders) {
    samplers.push_back(ChangedReaderSampler(reader, files.changed.path, calls));
    changedCorrect.push_back(ReadsTheLastKey(reader, expected));
  }

  const std::vector<double> medians = MedianOfEach(settings.repetitions, samplers);
  const double floor = medians[0];
  const double reread = medians[1];
  const double cached = medians[2];
  auto row = [&](const std::string& name, const std::string& subject, double subjectMedian,
                 const std::string& baseline, double baselineMedian, double target) {
    Comparison comparison{baselineMedian, subjectMedian, settings.repetitions};
    table->Add(ResultRow{name, subject, baseline, comparison, target});
  };
  const std::string floorName = "CreateFileA + ReadFile floor";
  const std::string rereadName = "GetPrivateProfileStringA re-reading";
  const std::string cachedName = "GetPrivateProfileStringA cached";
  for (size_t i = 0; i < readers.size(); ++i) {
    const std::string note = correct[i] ? "" : " (WRONG RESULT)";
    const std::string on = readers[i].name + " cache on";
    const std::string off = readers[i].name + " cache off";
    const double onMedian = medians[3 + 2 * i];
    const double offMedian = medians[4 + 2 * i];
    row(on + ", unchanged file, last key, " + label + " / " + floorName + note, on, onMedian, floorName,
        floor, size.cachedTarget);
    row(on + ", unchanged file, last key, " + label + " / " + cachedName + note, on, onMedian, cachedName,
        cached, kNoTarget);
    row(off + ", last key, " + label + " / " + floorName + note, off, offMedian, floorName, floor,
        size.floorTarget);
    row(off + ", last key, " + label + " / " + rereadName + note, off, offMedian, rereadName, reread,
        size.platformTarget);
  }
  // Right after a change, against the floor read right after a change too.
  const std::string changedFloorName = floorName + " right after a change";
  const double changedFloor = medians[3 + 2 * readers.size()];
  for (size_t i = 0; i < changedReaders.size(); ++i) {
    const std::string note = changedCorrect[i] ? "" : " (WRONG RESULT)";
    const std::string subject = changedReaders[i].name + " cache on";
    const double changedMedian = medians[4 + 2 * readers.size() + i];
    row(subject + ", right after a change, last key, " + label + " / " + changedFloorName + note, subject,
        changedMedian, changedFloorName, changedFloor, size.changedTarget);
    row(subject + ", right after a change, last key, " + label + " / " + floorName + note, subject,
        changedMedian, floorName, floor, kNoTarget);
  }
  row(rereadName + ", " + label + " / " + floorName, rereadName, reread, floorName, floor, kNoTarget);
  row(cachedName + ", " + label + " / " + floorName, cachedName, cached, floorName, floor, kNoTarget);
}

// The floor of a durable whole-file replace of the same bytes: a temporary
// file written with one call, flushed to the disk, moved over the old one.
double DurableReplaceFloor(const std::string& path, const std::string& bytes, int calls) {
  const std::string temporary = path + ".floor.tmp";
  Stopwatch watch;
  for (int i = 0; i < calls; ++i) {
    HANDLE file = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::FlushFileBuffers(file);
    ::CloseHandle(file);
    ::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  return watch.Elapsed() / calls;
}

std::string FileBytes(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

constexpr int kBatchWrites = 20;

// A write of one key against the floor of a durable replace and against the
// platform's in-place writer; and a host's save of 20 settings, 20 writes
// of distinct keys, against 20 times one write.
void BenchWrites(const Library& library, const Settings& settings, const SizeCase& size,
                 const SizeFiles& files, ResultTable* table) {
  const std::string label = SizeLabel(files.plain.lines);
  const std::string subjectName = "VantorWritePrivateProfileString";
  const std::string floorName = "temporary file, WriteFile, FlushFileBuffers, MoveFileExA floor";
  const std::string platformName = "WritePrivateProfileStringA";
  const std::string batchName =
      std::to_string(kBatchWrites) + " VantorWritePrivateProfileString of distinct keys";
  const std::string onesName = std::to_string(kBatchWrites) + " times one write";
  const bool targets = size.lines >= 1000;
  if (library.WritePrivateProfileString == nullptr) {
    table->AddMissing(subjectName + ", last key, " + label, kNoTarget, "no VantorWritePrivateProfileString");
    return;
  }
  const int calls = Scaled(settings, size.callsPerSample);
  const std::string section = files.plain.lastSection;
  const std::string bytes = FileBytes(files.plain.path);
  const std::string floorPath = files.writeLib.path + ".floor";
  char keys[kBatchWrites][16];
  for (int k = 0; k < kBatchWrites; ++k) std::snprintf(keys[k], sizeof keys[k], "Batch%02d", k);
  // Each write changes the value, so that every writer really rewrites.
  int platformRound = 0;
  int libraryRound = 0;
  int batchRound = 0;
  std::vector<Sampler> samplers;
  samplers.push_back([&] { return DurableReplaceFloor(floorPath, bytes, calls); });
  samplers.push_back([&] {
    Stopwatch watch;
    for (int i = 0; i < calls; ++i) {
      ::WritePrivateProfileStringA(section.c_str(), kLastKey, (platformRound++ % 2) ? "1" : "2",
                                   files.writePlatform.path.c_str());
    }
    return watch.Elapsed() / calls;
  });
  samplers.push_back([&] {
    Stopwatch watch;
    for (int i = 0; i < calls; ++i) {
      library.WritePrivateProfileString(section.c_str(), kLastKey, (libraryRound++ % 2) ? "1" : "2",
                                        files.writeLib.path.c_str());
    }
    return watch.Elapsed() / calls;
  });
  const int batches = calls < 2 ? 1 : calls / 2;
  samplers.push_back([&] {
    Stopwatch watch;
    for (int i = 0; i < batches; ++i) {
      const char* value = (batchRound++ % 2) ? "1" : "2";
      for (int k = 0; k < kBatchWrites; ++k) {
        library.WritePrivateProfileString(section.c_str(), keys[k], value, files.writeLib.path.c_str());
      }
    }
    return watch.Elapsed() / batches;
  });
  const std::vector<double> medians = MedianOfEach(settings.repetitions, samplers);
  ::DeleteFileA(floorPath.c_str());
  auto row = [&](const std::string& name, const std::string& subject, double subjectMedian,
                 const std::string& baseline, double baselineMedian, double target) {
    table->Add(ResultRow{name, subject, baseline,
                         Comparison{baselineMedian, subjectMedian, settings.repetitions}, target});
  };
  row(subjectName + ", last key, " + label + " / " + floorName, subjectName, medians[2], floorName,
      medians[0], targets ? 1.5 : kNoTarget);
  row(subjectName + ", last key, " + label + " / " + platformName, subjectName, medians[2], platformName,
      medians[1], targets ? 1.0 : kNoTarget);
  row(platformName + ", last key, " + label + " / " + floorName, platformName, medians[1], floorName,
      medians[0], kNoTarget);
  row(batchName + ", " + label + " / " + onesName, batchName, medians[3], onesName, kBatchWrites * medians[2],
      size.lines >= 100000 ? 1.0 : kNoTarget);
}

}  // namespace

void RunProfileBenchmarks(const Library& library, const Settings& settings, ResultTable* table) {
  if (library.InitializeProfile != nullptr) {
    // The library's own profile then lies beside this program.
    library.InitializeProfile(::GetModuleHandleA(nullptr));
  }
  if (library.GetPrivateProfileString == nullptr) {
    table->AddMissing("profile reads", kNoTarget, "no VantorGetPrivateProfileString");
  }
  for (const SizeCase& size : kSizes) {
    SizeFiles files;
    if (!MakeFiles(settings, size, &files)) {
      table->AddMissing("profile files of " + SizeLabel(size.lines), kNoTarget, "cannot write the files");
      continue;
    }
    WaitForLibraryCacheAge(::GetTickCount());
    BenchReads(library, settings, size, files, table);
    BenchWrites(library, settings, size, files, table);
    RemoveFiles(files);
  }
}

}  // namespace vantor::bench
