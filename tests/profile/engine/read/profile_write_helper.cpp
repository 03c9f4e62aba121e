// A second process for the read cache's tests: writes the key Name of the
// section Printer of the file `argv[1]` to `argv[2]` with the library's
// writer; exits with 0 when the write succeeded.
#include "profile/engine/ini_engine.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  return vantor::IniWriteString("Printer", "Name", argv[2], argv[1]) == 1 ? 0 : 1;
}
