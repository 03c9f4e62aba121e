// What the host tool asks of the system itself, beside the library: where the
// library lies, files and directories, and Windows Sockets for the service
// look-up (the library never starts it; its host does).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantor::tool {

// The full path of the loaded Vantor.dll; empty when it cannot be told.
std::string LibraryPath();
// The directory of the loaded Vantor.dll, without a trailing backslash; empty
// when it cannot be told.
std::string LibraryDirectory();

// The number of files (not directories) that a search pattern matches.
size_t CountFiles(const std::string& pattern);

// The file version of the loaded Vantor.dll from its version resource
// ("1.0.0.0"); empty when it has none or cannot be read.
std::string LibraryFileVersion();

bool IsDirectory(const std::string& path);
bool IsFile(const std::string& path);

// A fresh directory under the user's temporary directory, removed with the
// files put into it through File() when the object goes.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const std::string& prefix);
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  bool Created() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // The path of `name` inside; remembered for removal.
  std::string File(const std::string& name);

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Windows Sockets 1.1 (and later) for the lifetime of the object.
class WinsockSession {
 public:
  WinsockSession();
  ~WinsockSession();
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
  bool Started() const { return started_; }

 private:
  bool started_;
};

}  // namespace vantor::tool
