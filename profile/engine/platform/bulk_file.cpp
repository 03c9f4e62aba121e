/*
 * Reads the last bytes of an open file from a computed offset; a shorter file is read whole, and a
 * failure gives 0.
 */
#include "profile/engine/platform/bulk_file.h"

#include "profile/engine/platform/file_system.h"

namespace vantor {

size_t BulkFile::ReadTail(char* buffer, size_t count) {
  uint64_t length = 0;
  size_t got = 0;
  if (!handle_.IsValid() || !FileLength(handle_.Get(), &length)) return 0;
  const uint64_t from = length > count ? length - count : 0;
  if (!ReadAt(handle_.Get(), from, buffer, static_cast<size_t>(length - from), &got)) return 0;
  return got;
}

}  // namespace vantor
