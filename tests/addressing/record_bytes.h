// Byte-level helpers for the address tests: records are built and compared
// byte for byte at the offsets of the published layouts, so a test does not
// lean on the header's own field definitions.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <array>
#include <cstdio>
#include <string>

#include "exports/vantor.h"

namespace addressing_test {

constexpr size_t kZebaddrSize = 54;
constexpr size_t kPyxaddrSize = 34;
constexpr size_t kNetServiceInfoSize = 134;

// Record offsets of the two slots.
constexpr size_t kZebAddr = 2;
constexpr size_t kZebAddr2 = 28;
constexpr size_t kPyxAddr = 2;
constexpr size_t kPyxAddr2 = 18;
constexpr size_t kZebSlotSize = 26;
constexpr size_t kPyxSlotSize = 16;
constexpr size_t kSockaddrSize = 16;

// NetServiceInfo field offsets.
constexpr size_t kInfoPort = 0;
constexpr size_t kInfoFamily = 2;
constexpr size_t kInfoServiceName = 6;
constexpr size_t kInfoProtocolName = 70;

template <size_t N>
using Bytes = std::array<uint8_t, N>;
using ZebBytes = Bytes<kZebaddrSize>;
using PyxBytes = Bytes<kPyxaddrSize>;
using InfoBytes = Bytes<kNetServiceInfoSize>;

template <size_t N>
Bytes<N> Filled(uint8_t value) {
  Bytes<N> bytes;
  bytes.fill(value);
  return bytes;
}

template <size_t N>
void PutLe16(Bytes<N>& bytes, size_t offset, uint16_t value) {
  bytes.at(offset) = static_cast<uint8_t>(value & 0xFF);
  bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

// The text without its NUL.
template <size_t N>
void PutText(Bytes<N>& bytes, size_t offset, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) bytes.at(offset + i) = static_cast<uint8_t>(text[i]);
}

// A recognisable run of bytes, different for each seed.
template <size_t N>
void PutPattern(Bytes<N>& bytes, size_t offset, size_t count, uint8_t seed) {
  for (size_t i = 0; i < count; ++i) bytes.at(offset + i) = static_cast<uint8_t>(seed + 7 * i);
}

template <size_t N>
std::string Hex(const Bytes<N>& bytes) {
  std::string text;
  char part[4];
  for (size_t i = 0; i < N; ++i) {
    std::snprintf(part, sizeof part, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += part;
  }
  return text;
}

// A caller's record followed by guard bytes that no call may touch.
template <typename Record>
class Guarded {
 public:
  static constexpr size_t kSize = sizeof(Record);
  static constexpr size_t kGuardSize = 16;
  static constexpr uint8_t kGuardByte = 0xEE;

  explicit Guarded(uint8_t fill) {
    memset(storage_, fill, kSize);
    memset(storage_ + kSize, kGuardByte, kGuardSize);
  }
  explicit Guarded(const Bytes<kSize>& content) : Guarded(0) { Set(content); }

  void Set(const Bytes<kSize>& content) { memcpy(storage_, content.data(), kSize); }
  Record* Get() { return reinterpret_cast<Record*>(storage_); }
  Bytes<kSize> Content() const {
    Bytes<kSize> bytes;
    memcpy(bytes.data(), storage_, kSize);
    return bytes;
  }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuardSize; ++i) {
      if (storage_[kSize + i] != kGuardByte) return false;
    }
    return true;
  }

 private:
  alignas(Record) uint8_t storage_[kSize + kGuardSize];
};

static_assert(sizeof(Zebaddr) == kZebaddrSize, "Zebaddr size");
static_assert(sizeof(Pyxaddr) == kPyxaddrSize, "Pyxaddr size");
static_assert(sizeof(NetServiceInfo) == kNetServiceInfoSize, "NetServiceInfo size");

}  // namespace addressing_test
