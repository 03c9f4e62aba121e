// A stand-in for a GoogleTest program that dies before its closing result
// line, or crashes, to prove that the Wine runner reports such a run as
// failed (a crash at once, with no debugger waiting); with --plain, a program
// that is no GoogleTest program and succeeds.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plain") == 0) return 0;
    if (std::strcmp(argv[i], "--gtest_filter=Probe.ExitsSilently") == 0) return 0;
    if (std::strcmp(argv[i], "--gtest_filter=Probe.Crashes") == 0) {
      std::puts("[==========] Running 1 test from 1 test suite.");
      std::puts("[ RUN      ] Probe.Crashes");
      std::fflush(stdout);
      *static_cast<volatile int*>(nullptr) = 1;  // an access violation nobody handles
    }
    if (std::strcmp(argv[i], "--gtest_filter=Probe.Passes") == 0) {
      std::puts("[  PASSED  ] 1 test.");
      return 0;
    }
  }
  return 3;
}
