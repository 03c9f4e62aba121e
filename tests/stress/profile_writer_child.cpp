// The other process of the profile writer tests, started by them:
//   write <path> <writer> <count>        writes its keys; exit code: writes that gave 0
//   write-at <go> <path> <writer> <count> the same once the event <go> is set
//   write-on <acked> <path> <writer>     writes its keys until killed; after each write that gave 1,
//                                        its index + 1 goes to the shared counter <acked>
//   check <path> <writers> <count>       exit code: keys of those writers that are missing
//   read <path> <ready> <stop>           reads in a loop, no pause; sets ready after the first read,
//                                        ends when stop is set
//   hold <path> <ready event>            takes the file's writer lock, sets the event, waits to be killed
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "exports/vantor.h"
#include "profile/engine/write/write_lock.h"
#include "tests/stress/profile_writers.h"

namespace {

constexpr int kUsage = 100;
constexpr int kLargestExitCount = 99;
constexpr uint32_t kOut = 512;  // more than a hot value

int Write(const char* path, int writer, int count) {
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    const std::string key = writer_test::Key(writer, i);
    const std::string value = writer_test::Value(writer, i);
    if (VantorWritePrivateProfileString(writer_test::kSection, key.c_str(), value.c_str(), path) != 1)
      ++failed;
  }
  return failed < kLargestExitCount ? failed : kLargestExitCount;
}

int WriteAt(const char* goName, const char* path, int writer, int count) {
  HANDLE go = ::OpenEventA(SYNCHRONIZE, FALSE, goName);
  if (go == nullptr) return kUsage;
  ::WaitForSingleObject(go, INFINITE);
  ::CloseHandle(go);
  return Write(path, writer, count);
}

int WriteOn(const char* ackedName, const char* path, int writer) {
  HANDLE mapping = ::OpenFileMappingA(FILE_MAP_WRITE, FALSE, ackedName);
  if (mapping == nullptr) return kUsage;
  auto* acked = static_cast<volatile LONG*>(::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
  if (acked == nullptr) return kUsage;
  for (int i = *acked;; ++i) {
    const std::string key = writer_test::Key(writer, i);
    const std::string value = writer_test::Value(writer, i);
    if (VantorWritePrivateProfileString(writer_test::kSection, key.c_str(), value.c_str(), path) == 1) {
      ::InterlockedExchange(acked, i + 1);
    }
  }
}

int Check(const char* path, int writers, int count) {
  int missing = 0;
  for (int w = 0; w < writers; ++w) {
    for (int i = 0; i < count; ++i) {
      char out[kOut];
      VantorGetPrivateProfileString(writer_test::kSection, writer_test::Key(w, i).c_str(), "", out,
                                    sizeof out, path);
      if (out != writer_test::Value(w, i)) ++missing;
    }
  }
  return missing < kLargestExitCount ? missing : kLargestExitCount;
}

int Read(const char* path, const char* readyName, const char* stopName) {
  HANDLE ready = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName);
  HANDLE stop = ::OpenEventA(SYNCHRONIZE, FALSE, stopName);
  if (ready == nullptr || stop == nullptr) return kUsage;
  char out[kOut];
  int torn = 0;
  do {
    VantorGetPrivateProfileString(writer_test::kSection, writer_test::kHotKey, "", out, sizeof out, path);
    if (!writer_test::IsHotValue(out)) ++torn;
    ::SetEvent(ready);
  } while (::WaitForSingleObject(stop, 0) == WAIT_TIMEOUT);
  ::CloseHandle(stop);
  ::CloseHandle(ready);
  return torn < kLargestExitCount ? torn : kLargestExitCount;
}

int Hold(const char* path, const char* readyName) {
  HANDLE ready = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName);
  if (ready == nullptr) return kUsage;
  const vantor::WriteLock lock(path);
  if (!lock.Held()) return kUsage;
  ::SetEvent(ready);
  ::Sleep(INFINITE);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && strcmp(argv[1], "write") == 0) return Write(argv[2], atoi(argv[3]), atoi(argv[4]));
  if (argc == 6 && strcmp(argv[1], "write-at") == 0)
    return WriteAt(argv[2], argv[3], atoi(argv[4]), atoi(argv[5]));
  if (argc == 5 && strcmp(argv[1], "write-on") == 0) return WriteOn(argv[2], argv[3], atoi(argv[4]));
  if (argc == 5 && strcmp(argv[1], "check") == 0) return Check(argv[2], atoi(argv[3]), atoi(argv[4]));
  if (argc == 5 && strcmp(argv[1], "read") == 0) return Read(argv[2], argv[3], argv[4]);
  if (argc == 4 && strcmp(argv[1], "hold") == 0) return Hold(argv[2], argv[3]);
  fprintf(stderr, "usage: profile_writer_child write|write-at|write-on|check|read|hold ...\n");
  return kUsage;
}
