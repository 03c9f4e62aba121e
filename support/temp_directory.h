// A fresh directory under the system's temporary directory, removed with
// everything in it (read-only entries too) when the object goes: the one
// temporary-directory helper of the tests. Platform-neutral.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantor::support {

class TempDirectory {
 public:
  // Named by the prefix, the clock and a counter; a name that exists already
  // (another process's, or one a run cut short left) is passed over.
  explicit TempDirectory(std::string_view prefix = "vantor") {
    namespace fs = std::filesystem;
    static std::atomic<unsigned> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path base = fs::temp_directory_path();
    for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
      const fs::path candidate =
          base / (std::string(prefix) + "-" + std::to_string(stamp) + "-" + std::to_string(serial++));
      std::error_code error;
      if (fs::create_directory(candidate, error)) {
        path_ = candidate.string();
        return;
      }
    }
    throw std::runtime_error("no temporary directory could be made under " + base.string());
  }
  ~TempDirectory() {
    namespace fs = std::filesystem;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path_, error);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  // The directory, without a trailing separator.
  const std::string& Path() const { return path_; }
  // The path of `name` inside the directory.
  std::string Path(std::string_view name) const { return (std::filesystem::path(path_) / name).string(); }

 private:
  static constexpr unsigned kAttempts = 1000;

  std::string path_;
};

}  // namespace vantor::support
