#include "addressing/address_conversion.h"

#include <string.h>

#include "core/bounded_text.h"

namespace vantor {
namespace {

constexpr uint8_t kLowByteMask = 0xFF;
constexpr unsigned kDecimalBase = 10;

struct ProtocolClassRow {
  uint16_t protocol;
  uint16_t protocolClass;
};

// Local protocol codes of the suite that carry a class; any other is class 0.
constexpr ProtocolClassRow kProtocolClasses[] = {{0x106, 1}, {0x111, 1}, {0x10E, 2}};
constexpr uint16_t kNoProtocolClass = 0;

constexpr size_t kFamilyOffset = offsetof(Zebaddr, addr);
static_assert(offsetof(Pyxaddr, addr) == kFamilyOffset, "both records keep the first family at one offset");

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNetworkFamily(uint16_t family) {
  return family == ZEB_FAMILY_INET || family == ZEB_FAMILY_IPX || family == ZEB_FAMILY_APPLETALK;
}

bool IsLocalFamily(uint16_t family) {
  return family == ZEB_FAMILY_LPT || family == ZEB_FAMILY_LPT_USB || family == ZEB_FAMILY_LPT_DOT_USB ||
         family == ZEB_FAMILY_USB;
}

// A local Zebaddr slot; a refused name leaves the destination untouched. The first slot's family is written
// as 0x9707 like the second's, whatever kind of port the name is: callers rely on it.
bool LocalToPyxaddr(const Zebaddr& source, Pyxaddr& destination) {
  const ZebaddrLocalPort& port = source.addr.local;
  const size_t nameLength = BoundedLength(port.portName, sizeof port.portName);
  // A cut name could name another port, so a name that does not fit is refused.
  if (nameLength >= sizeof destination.addr2.localName.portName) return false;

  destination.protocol = source.protocol;
  PyxaddrLocalPort& number = destination.addr.localPort;
  number.family = ZEB_FAMILY_LPT;
  number.portNumber = ParsePortNumber(port.portName, nameLength);
  number.portLow = static_cast<uint8_t>(port.port & kLowByteMask);
  number.protocolClass = ProtocolClass(source.protocol);
  PyxaddrLocalName& name = destination.addr2.localName;
  name.family = ZEB_FAMILY_LPT;
  memcpy(name.portName, port.portName, nameLength);  // the cleared record supplies the NUL
  return true;
}

void LocalToZebaddr(const Pyxaddr& source, Zebaddr& destination) {
  destination.protocol = source.protocol;
  ZebaddrLocalPort& port = destination.addr.local;
  port.family = ZEB_FAMILY_LPT;
  port.port = source.addr.localPort.portLow;
  const PyxaddrLocalName& name = source.addr2.localName;
  memcpy(port.portName, name.portName, BoundedLength(name.portName, sizeof name.portName));
  destination.addr2 = destination.addr;
}

// Internet, IPX and AppleTalk records keep their protocol and both address
// slots as they are, whichever way they are converted.
template <typename From, typename To>
void CopyNetworkRecord(const From& source, To& destination) {
  destination.protocol = source.protocol;
  memcpy(destination.addr.bytes, source.addr.bytes, ZEB_SOCKADDR_SIZE);
  memcpy(destination.addr2.bytes, source.addr2.bytes, ZEB_SOCKADDR_SIZE);
}

}  // namespace

uint8_t ParsePortNumber(const char* name, size_t capacity) {
  if (name == nullptr) return 0;
  const size_t length = BoundedLength(name, capacity);
  size_t i = 0;
  while (i < length && !IsDigit(name[i])) ++i;
  uint8_t value = 0;
  for (; i < length && IsDigit(name[i]); ++i) {
    value =
        static_cast<uint8_t>((value * kDecimalBase + static_cast<unsigned>(name[i] - '0')) & kLowByteMask);
  }
  return value;
}

uint16_t ProtocolClass(uint16_t protocol) {
  for (const ProtocolClassRow& row : kProtocolClasses) {
    if (row.protocol == protocol) return row.protocolClass;
  }
  return kNoProtocolClass;
}

uint16_t GetAddrId(const void* record) {
  if (record == nullptr) return 0;
  uint16_t family = 0;
  memcpy(&family, static_cast<const uint8_t*>(record) + kFamilyOffset, sizeof family);
  return family;
}

VantorResult ZebaddrToPyxaddr(const Zebaddr* source, Pyxaddr* destination) {
  if (source == nullptr || destination == nullptr) return VANTOR_ERROR;
  Zebaddr in;
  memcpy(&in, source, sizeof in);
  Pyxaddr out;
  memset(&out, 0, sizeof out);

  bool accepted = false;
  if (IsNetworkFamily(in.addr.family)) {
    CopyNetworkRecord(in, out);
    accepted = true;
  } else if (in.addr.family == ZEB_FAMILY_LPT) {
    accepted = LocalToPyxaddr(in, out);
  }
  memcpy(destination, &out, sizeof out);
  return accepted ? VANTOR_OK : VANTOR_ERROR;
}

VantorResult PyxaddrToZebaddr(const Pyxaddr* source, Zebaddr* destination) {
  if (source == nullptr || destination == nullptr) return VANTOR_ERROR;
  Pyxaddr in;
  memcpy(&in, source, sizeof in);
  Zebaddr out;
  memset(&out, 0, sizeof out);

  bool accepted = false;
  if (IsNetworkFamily(in.addr.family)) {
    CopyNetworkRecord(in, out);
    accepted = true;
  } else if (IsLocalFamily(in.addr.family)) {
    LocalToZebaddr(in, out);
    accepted = true;
  }
  memcpy(destination, &out, sizeof out);
  return accepted ? VANTOR_OK : VANTOR_ERROR;
}

}  // namespace vantor
