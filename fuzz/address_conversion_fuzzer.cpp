// Both address conversions on any record bytes. The destination is its own
// heap block (AddressSanitizer sees a write past it); a refusal must leave it
// all zero; an accepted record must be what the rules make of the source, the
// source must stay unchanged, and converting in place must give the same.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include "addressing/address_conversion.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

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

void CheckZebToPyx(const Zebaddr& source) {
  auto out = std::make_unique<Pyxaddr>();
  memset(out.get(), 0xA5, sizeof *out);
  const Zebaddr before = source;
  const VantorResult result = vantor::ZebaddrToPyxaddr(&source, out.get());
  Require(memcmp(&before, &source, sizeof source) == 0);

  // In place: the destination overlays the start of the source's bytes.
  union {
    Zebaddr zeb;
    Pyxaddr pyx;
  } overlay;
  overlay.zeb = source;
  Require(vantor::ZebaddrToPyxaddr(&overlay.zeb, &overlay.pyx) == result);
  Require(memcmp(&overlay.pyx, out.get(), sizeof *out) == 0);

  if (result != VANTOR_OK) {
    Require(result == VANTOR_ERROR);
    Require(AllZero(out.get(), sizeof *out));
    return;
  }
  Require(out->protocol == source.protocol);
  const uint16_t family = source.addr.family;
  if (IsNetworkFamily(family)) {
    Require(memcmp(out->addr.bytes, source.addr.bytes, ZEB_SOCKADDR_SIZE) == 0);
    Require(memcmp(out->addr2.bytes, source.addr2.bytes, ZEB_SOCKADDR_SIZE) == 0);
    return;
  }
  Require(family == ZEB_FAMILY_LPT);
  const ZebaddrLocalPort& port = source.addr.local;
  const size_t length = NameLength(port.portName, sizeof port.portName);
  Require(length < PYXADDR_PORT_NAME_SIZE);  // a longer name is refused, never cut
  Require(IsLocalFamily(out->addr.localPort.family));
  Require(out->addr.localPort.portNumber == vantor::ParsePortNumber(port.portName, sizeof port.portName));
  Require(out->addr.localPort.portLow == (port.port & 0xFF));
  Require(out->addr.localPort.protocolClass == vantor::ProtocolClass(source.protocol));
  Require(AllZero(out->addr.localPort.zero, sizeof out->addr.localPort.zero));
  Require(out->addr2.localName.family == ZEB_FAMILY_LPT);
  Require(memcmp(out->addr2.localName.portName, port.portName, length) == 0);
  Require(AllZero(out->addr2.localName.portName + length, PYXADDR_PORT_NAME_SIZE - length));

  // Back again: the same port, name and low byte, in both slots.
  Zebaddr back;
  Require(vantor::PyxaddrToZebaddr(out.get(), &back) == VANTOR_OK);
  Require(back.addr.local.family == ZEB_FAMILY_LPT);
  Require(back.addr.local.port == (port.port & 0xFF));
  Require(memcmp(back.addr.local.portName, port.portName, length) == 0);
  Require(AllZero(back.addr.local.portName + length, ZEBADDR_PORT_NAME_SIZE - length));
  Require(memcmp(&back.addr, &back.addr2, sizeof back.addr) == 0);
}

void CheckPyxToZeb(const Pyxaddr& source) {
  auto out = std::make_unique<Zebaddr>();
  memset(out.get(), 0xA5, sizeof *out);
  const Pyxaddr before = source;
  const VantorResult result = vantor::PyxaddrToZebaddr(&source, out.get());
  Require(memcmp(&before, &source, sizeof source) == 0);

  union {
    Zebaddr zeb;
    Pyxaddr pyx;
  } overlay;
  memset(&overlay, 0x5A, sizeof overlay);
  overlay.pyx = source;
  Require(vantor::PyxaddrToZebaddr(&overlay.pyx, &overlay.zeb) == result);
  Require(memcmp(&overlay.zeb, out.get(), sizeof *out) == 0);

  if (result != VANTOR_OK) {
    Require(result == VANTOR_ERROR);
    Require(AllZero(out.get(), sizeof *out));
    return;
  }
  Require(out->protocol == source.protocol);
  const uint16_t family = source.addr.family;
  if (IsNetworkFamily(family)) {
    Require(memcmp(out->addr.bytes, source.addr.bytes, ZEB_SOCKADDR_SIZE) == 0);
    Require(memcmp(out->addr2.bytes, source.addr2.bytes, ZEB_SOCKADDR_SIZE) == 0);
    Require(AllZero(out->addr.bytes + ZEB_SOCKADDR_SIZE, ZEBADDR_SLOT_SIZE - ZEB_SOCKADDR_SIZE));
    Require(AllZero(out->addr2.bytes + ZEB_SOCKADDR_SIZE, ZEBADDR_SLOT_SIZE - ZEB_SOCKADDR_SIZE));
    return;
  }
  Require(IsLocalFamily(family));
  const char* name = source.addr2.localName.portName;
  const size_t length = NameLength(name, PYXADDR_PORT_NAME_SIZE);
  Require(out->addr.local.family == ZEB_FAMILY_LPT);
  Require(out->addr.local.port == source.addr.localPort.portLow);
  Require(memcmp(out->addr.local.portName, name, length) == 0);
  // Terminated within its field even when the source name had no NUL.
  Require(AllZero(out->addr.local.portName + length, ZEBADDR_PORT_NAME_SIZE - length));
  Require(memcmp(&out->addr, &out->addr2, sizeof out->addr) == 0);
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
  Require(vantor::GetAddrId(nullptr) == 0);
  return 0;
}
