/*
 * Answers questions about the loaded Vantor.dll and the file system, and ties temporary files and
 * Winsock use to object lifetimes. The version and directory queries both build on LibraryPath, so
 * they come back empty when the module is not loaded. Failures surface as empty strings, zero or
 * false rather than as error codes.
 */
#include "tools/host_system.h"

#include <winsock2.h>
#include <windows.h>

#include "core/scoped_handle.h"

namespace vantor::tool {

namespace {

constexpr DWORD kPathCapacity = MAX_PATH;
constexpr WORD kSocketsVersion = MAKEWORD(1, 1);
constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;
constexpr unsigned kDirectoryAttempts = 100;

// Closes a directory search (FindClose, not CloseHandle).
class ScopedSearch {
 public:
  explicit ScopedSearch(HANDLE handle) : handle_(handle) {}
  ~ScopedSearch() {
    if (ScopedHandle::IsHandleValid(handle_)) ::FindClose(handle_);
  }
  // A copy would close the same search handle a second time.
  ScopedSearch(const ScopedSearch&) = delete;
  ScopedSearch& operator=(const ScopedSearch&) = delete;
  bool IsValid() const { return ScopedHandle::IsHandleValid(handle_); }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

constexpr unsigned kVersionWordBits = 16;
constexpr DWORD kVersionWordMask = 0xFFFF;

}  // namespace

std::string LibraryFileVersion() {
  const std::string path = LibraryPath();
  if (path.empty()) return {};
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<char> data(size);
  if (!::GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return {};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT infoSize = 0;
  // On success info points into data, so the buffer must outlive each read of it.
  if (!::VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &infoSize) || info == nullptr ||
      infoSize < sizeof *info) {
    return {};
  }
  // Each DWORD packs two 16-bit parts, high part first: 0x00020005 yields "2" with shift 16 and
  // "5" with shift 0.
  auto word = [](DWORD value, unsigned shift) { return std::to_string((value >> shift) & kVersionWordMask); };
  return word(info->dwFileVersionMS, kVersionWordBits) + "." + word(info->dwFileVersionMS, 0) + "." +
         word(info->dwFileVersionLS, kVersionWordBits) + "." + word(info->dwFileVersionLS, 0);
}

std::string LibraryPath() {
  HMODULE library = ::GetModuleHandleA("Vantor.dll");
  if (library == nullptr) return {};
  char path[kPathCapacity];
  const DWORD length = ::GetModuleFileNameA(library, path, kPathCapacity);
  // A length equal to the capacity means the path was cut off, so it is rejected rather than
  // returned incomplete.
  if (length == 0 || length >= kPathCapacity) return {};
  return std::string(path, length);
}

std::string LibraryDirectory() {
  std::string directory = LibraryPath();
  const size_t slash = directory.find_last_of('\\');
  if (slash == std::string::npos) return {};
  // Drops the backslash too: C:\demo\Vantor.dll becomes C:\demo.
  directory.resize(slash);
  return directory;
}

size_t CountFiles(const std::string& pattern) {
  WIN32_FIND_DATAA data;
  ScopedSearch search(::FindFirstFileA(pattern.c_str(), &data));
  if (!search.IsValid()) return 0;
  size_t count = 0;
  // FindFirstFileA has already filled data with the first match, so the body runs before the
  // search advances.
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++count;
  } while (::FindNextFileA(search.Get(), &data));
  return count;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

TemporaryDirectory::TemporaryDirectory(const std::string& prefix) {
  char base[kPathCapacity];
  const DWORD length = ::GetTempPathA(kPathCapacity, base);
  if (length == 0 || length >= kPathCapacity) return;
  // Named by the process and a counter: parallel runs never take one name.
  const std::string stem = std::string(base) + prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-";
  for (unsigned attempt = 0; attempt < kDirectoryAttempts; ++attempt) {
    const std::string path = stem + std::to_string(attempt);
    if (::CreateDirectoryA(path.c_str(), nullptr)) {
      path_ = path;
      return;
    }
    // Only a name collision is worth another number; after any other error path_ stays empty,
    // which the destructor takes as nothing to remove.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

TemporaryDirectory::~TemporaryDirectory() {
  if (path_.empty()) return;
  // Files go first because RemoveDirectoryA removes only an empty directory; a file not registered
  // through File would keep it in place.
  for (const std::string& file : files_) ::DeleteFileA(file.c_str());
  ::RemoveDirectoryA(path_.c_str());
}

std::string TemporaryDirectory::File(const std::string& name) {
  // Only records the path for later deletion; creating the file is left to the caller.
  files_.push_back(path_ + "\\" + name);
  return files_.back();
}

WinsockSession::WinsockSession() {
  WSADATA data;
  started_ = ::WSAStartup(kSocketsVersion, &data) == 0;
}

WinsockSession::~WinsockSession() {
  // WSACleanup must pair with a successful WSAStartup, so a failed start skips it.
  if (started_) ::WSACleanup();
}

}  // namespace vantor::tool
