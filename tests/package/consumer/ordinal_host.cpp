// A host that loads Vantor.dll at run time and resolves every function it uses
// by ordinal only, as the suite's older plug-ins do. The ordinals are the
// fixed ones of the export definition; the types come from the header.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include <vantor.h>

namespace {

int failures = 0;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::printf("ordinal_host: check failed: %s\n", what);
    ++failures;
  }
}

constexpr WORD kOrdinalMemAlloc = 310;
constexpr WORD kOrdinalMemFree = 311;
constexpr WORD kOrdinalIsBadWritePtr = 410;
constexpr WORD kOrdinalGetTickCount = 435;
constexpr WORD kOrdinalGetDebugLevel = 394;
constexpr WORD kOrdinalGetOsVersion = 433;

constexpr uint32_t kBlockBytes = 32;

class Library {
 public:
  Library() : module_(::LoadLibraryA("Vantor.dll")) {}
  ~Library() {
    if (module_ != nullptr) ::FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool Loaded() const { return module_ != nullptr; }

  // The function at `ordinal`, as type F; null (and a failed check) when the
  // ordinal does not resolve.
  template <typename F>
  F Resolve(WORD ordinal) const {
    FARPROC proc = ::GetProcAddress(module_, MAKEINTRESOURCEA(ordinal));
    if (proc == nullptr) std::printf("ordinal_host: ordinal %u does not resolve\n", unsigned(ordinal));
    Check(proc != nullptr, "ordinal resolves");
    return reinterpret_cast<F>(reinterpret_cast<void*>(proc));
  }

 private:
  HMODULE module_;
};

void CheckMemoryAndSystem(const Library& lib) {
  auto memAlloc = lib.Resolve<decltype(&VantorMemAlloc)>(kOrdinalMemAlloc);
  auto memFree = lib.Resolve<decltype(&VantorMemFree)>(kOrdinalMemFree);
  auto isBadWritePtr = lib.Resolve<decltype(&VantorIsBadWritePtr)>(kOrdinalIsBadWritePtr);
  auto getTickCount = lib.Resolve<decltype(&VantorGetTickCount)>(kOrdinalGetTickCount);
  auto getDebugLevel = lib.Resolve<decltype(&VantorGetDebugLevel)>(kOrdinalGetDebugLevel);
  auto getOsVersion = lib.Resolve<decltype(&VantorGetOsVersion)>(kOrdinalGetOsVersion);
  if (!memAlloc || !memFree || !isBadWritePtr || !getTickCount || !getDebugLevel || !getOsVersion) return;

  void* block = memAlloc(0, kBlockBytes);
  Check(block != nullptr, "VantorMemAlloc gives a block");
  Check(isBadWritePtr(block, kBlockBytes) == 0, "the block is writable");
  Check(isBadWritePtr(nullptr, kBlockBytes) == 1, "null is not writable");
  Check(memFree(block) == VANTOR_OK, "VantorMemFree frees it");
  Check(getTickCount() != 0, "the tick count is never 0");
  Check(getDebugLevel() == 0, "the debug level is 0");
  uint32_t platform = 0, major = 0, minor = 0;
  Check(getOsVersion(&platform, &major, &minor) == VANTOR_OK && major != 0, "the system version is known");
}

}  // namespace

int main() {
  Library lib;
  Check(lib.Loaded(), "Vantor.dll loads");
  if (lib.Loaded()) {
    CheckMemoryAndSystem(lib);
  }
  if (failures != 0) {
    std::printf("ordinal_host: %d checks failed\n", failures);
    return 1;
  }
  std::printf("ordinal_host: all checks passed\n");
  return 0;
}
