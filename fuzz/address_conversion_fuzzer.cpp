// Both address conversions on any record bytes. The destination is its own
// heap block (AddressSanitizer sees a write past it); a refusal must leave it
// all zero; an accepted record must be what the rules make of the source, the
// source must stay unchanged, and converting in place must give the same.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_require.h"

#include <memory>

#include "addressing/address_conversion.h"

namespace {

bool AllZero(const void* bytes, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

bool IsNetworkFamily(uint16_t family) {
  return family == ZEB_FAMILY_INET || family == ZEB_FAMILY_IPX || family == ZEB_FAMILY_APPLETALK;
}

bool IsLocalFamily(uint16_t family) {
  return family == ZEB_FAMILY_LPT || family == ZEB_FAMILY_LPT_USB || family == ZEB_FAMILY_LPT_DOT_USB ||
         family == ZEB_FAMILY_USB;
}

// The name as the field holds it: up to its NUL, never past the field.
size_t NameLength(const char* name, size_t capacity) { return strnlen(name, capacity); }

// Converts `source` into a filled destination block of its own and requires
// what holds for every record: the source unchanged, the same result and
// record when converted in place (the destination over the start of the
// source's bytes), and a refusal leaving the destination all zero. Null when
// refused.
template <typename From, typename To>
std::unique_ptr<To> ConvertAccepted(const From& source, VantorResult (*convert)(const From*, To*)) {
  auto out = std::make_unique<To>();
  memset(out.get(), 0xA5, sizeof *out);
  const From before = source;
  const VantorResult result = convert(&source, out.get());
  FUZZ_REQUIRE(memcmp(&before, &source, sizeof source) == 0);

  union {
    From from;
    To to;
  } overlay;
  memset(&overlay, 0x5A, sizeof overlay);
  overlay.from = source;
  FUZZ_REQUIRE(convert(&overlay.from, &overlay.to) == result);
  FUZZ_REQUIRE(memcmp(&overlay.to, out.get(), sizeof *out) == 0);

  if (result != VANTOR_OK) {
    FUZZ_REQUIRE(result == VANTOR_ERROR);
    FUZZ_REQUIRE(AllZero(out.get(), sizeof *out));
    return nullptr;
  }
  return out;
}

void CheckZebToPyx(const Zebaddr& source) {
  const std::unique_ptr<Pyxaddr> out = ConvertAccepted(source, vantor::ZebaddrToPyxaddr);
  if (out == nullptr) return;
  FUZZ_REQUIRE(out->protocol == source.protocol);
  const uint16_t family = source.addr.family;
  if (IsNetworkFamily(family)) {
    FUZZ_REQUIRE(memcmp(out->addr.bytes, source.addr.bytes, ZEB_SOCKADDR_SIZE) == 0);
    FUZZ_REQUIRE(memcmp(out->addr2.bytes, source.addr2.bytes, ZEB_SOCKADDR_SIZE) == 0);
    return;
  }
  FUZZ_REQUIRE(family == ZEB_FAMILY_LPT);
  const ZebaddrLocalPort& port = source.addr.local;
  const size_t length = NameLength(port.portName, sizeof port.portName);
  FUZZ_REQUIRE(length < PYXADDR_PORT_NAME_SIZE);  // a longer name is refused, never cut
  FUZZ_REQUIRE(IsLocalFamily(out->addr.localPort.family));
  FUZZ_REQUIRE(out->addr.localPort.portNumber ==
               vantor::ParsePortNumber(port.portName, sizeof port.portName));
  FUZZ_REQUIRE(out->addr.localPort.portLow == (port.port & 0xFF));
  FUZZ_REQUIRE(out->addr.localPort.protocolClass == vantor::ProtocolClass(source.protocol));
  FUZZ_REQUIRE(AllZero(out->addr.localPort.zero, sizeof out->addr.localPort.zero));
  FUZZ_REQUIRE(out->addr2.localName.family == ZEB_FAMILY_LPT);
  FUZZ_REQUIRE(memcmp(out->addr2.localName.portName, port.portName, length) == 0);
  FUZZ_REQUIRE(AllZero(out->addr2.localName.portName + length, PYXADDR_PORT_NAME_SIZE - length));

  // Back again: the same port, name and low byte, in both slots.
  Zebaddr back;
  FUZZ_REQUIRE(vantor::PyxaddrToZebaddr(out.get(), &back) == VANTOR_OK);
  FUZZ_REQUIRE(back.addr.local.family == ZEB_FAMILY_LPT);
  FUZZ_REQUIRE(back.addr.local.port == (port.port & 0xFF));
  FUZZ_REQUIRE(memcmp(back.addr.local.portName, port.portName, length) == 0);
  FUZZ_REQUIRE(AllZero(back.addr.local.portName + length, ZEBADDR_PORT_NAME_SIZE - length));
  FUZZ_REQUIRE(memcmp(&back.addr, &back.addr2, sizeof back.addr) == 0);
}

void CheckPyxToZeb(const Pyxaddr& source) {
  const std::unique_ptr<Zebaddr> out = ConvertAccepted(source, vantor::PyxaddrToZebaddr);
  if (out == nullptr) return;
  FUZZ_REQUIRE(out->protocol == source.protocol);
  const uint16_t family = source.addr.family;
  if (IsNetworkFamily(family)) {
    FUZZ_REQUIRE(memcmp(out->addr.bytes, source.addr.bytes, ZEB_SOCKADDR_SIZE) == 0);
    FUZZ_REQUIRE(memcmp(out->addr2.bytes, source.addr2.bytes, ZEB_SOCKADDR_SIZE) == 0);
    FUZZ_REQUIRE(AllZero(out->addr.bytes + ZEB_SOCKADDR_SIZE, ZEBADDR_SLOT_SIZE - ZEB_SOCKADDR_SIZE));
    FUZZ_REQUIRE(AllZero(out->addr2.bytes + ZEB_SOCKADDR_SIZE, ZEBADDR_SLOT_SIZE - ZEB_SOCKADDR_SIZE));
    return;
  }
  FUZZ_REQUIRE(IsLocalFamily(family));
  const char* name = source.addr2.localName.portName;
  const size_t length = NameLength(name, PYXADDR_PORT_NAME_SIZE);
  FUZZ_REQUIRE(out->addr.local.family == ZEB_FAMILY_LPT);
  FUZZ_REQUIRE(out->addr.local.port == source.addr.localPort.portLow);
  FUZZ_REQUIRE(memcmp(out->addr.local.portName, name, length) == 0);
  // Terminated within its field even when the source name had no NUL.
  FUZZ_REQUIRE(AllZero(out->addr.local.portName + length, ZEBADDR_PORT_NAME_SIZE - length));
  FUZZ_REQUIRE(memcmp(&out->addr, &out->addr2, sizeof out->addr) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the direction; the rest is the record, zero-padded.
  if (size < 1) return 0;
  const bool toPyxaddr = (data[0] & 1) == 0;
  ++data;
  --size;
  if (toPyxaddr) {
    Zebaddr source;
    memset(&source, 0, sizeof source);
    memcpy(&source, data, size < sizeof source ? size : sizeof source);
    CheckZebToPyx(source);
  } else {
    Pyxaddr source;
    memset(&source, 0, sizeof source);
    memcpy(&source, data, size < sizeof source ? size : sizeof source);
    CheckPyxToZeb(source);
  }
  FUZZ_REQUIRE(vantor::GetAddrId(nullptr) == 0);
  return 0;
}
