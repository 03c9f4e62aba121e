/*
 * Turns a node's address into that of one service there by rewriting the first slot's port and,
 * for the network families, the protocol. MakeAddrByService works on a local copy, and
 * ApplyService picks the rule by address family, taking ports from a constant table through
 * FindService. Nothing is kept between calls.
 */
#include "addressing/service_address.h"

#include <string.h>

namespace vantor {
namespace {

constexpr unsigned kBitsPerByte = 8;
constexpr uint16_t kLowByteMask = 0xFF;

struct ServicePorts {
  uint16_t service;
  uint16_t inetPort;   // host order
  uint16_t ipxSocket;  // host order
  bool streamToo;      // an Internet stream socket may use it (over TCP)
};

constexpr ServicePorts kServices[] = {
    {ZEB_SERVICE_SNMP, 161, 0x900F, false},
    {ZEB_SERVICE_SNMP_TRAP, 162, 0x9010, false},
    {ZEB_SERVICE_SUITE, 47545, 0xB9B9, true},
    {ZEB_SERVICE_ANY_PORT, 0, 0, true},
};

const ServicePorts* FindService(uint16_t service) {
  for (const ServicePorts& row : kServices) {
    if (row.service == service) return &row;
  }
  return nullptr;
}

// Network byte order without the sockets library, so the code stays portable.
void StoreNetworkOrder(uint16_t& field, uint16_t value) {
  // High byte first on any host: port 162, 0x00A2, is stored as the bytes 00 A2.
  const uint8_t bytes[sizeof field] = {static_cast<uint8_t>(value >> kBitsPerByte),
                                       static_cast<uint8_t>(value & kLowByteMask)};
  memcpy(&field, bytes, sizeof field);
}

// Writes the service into the record, or leaves it untouched and refuses.
bool ApplyService(uint16_t socketType, uint16_t service, Zebaddr& record) {
  const bool datagram = socketType == ZEB_SOCKET_DATAGRAM;
  switch (record.addr.family) {
    // A local port takes no service number, so any service and socket type is accepted and the
    // protocol stays.
    case ZEB_FAMILY_LPT:
      record.addr.local.port = 0;
      return true;
    case ZEB_FAMILY_INET: {
      const ServicePorts* ports = FindService(service);
      // Checked before the first write, so a refusal changes nothing. SNMP on a stream socket
      // fails here, while the any-port row passes with port 0.
      if (ports == nullptr || !(datagram || ports->streamToo)) return false;
      record.protocol = datagram ? ZEB_PROTOCOL_UDP : ZEB_PROTOCOL_TCP;
      StoreNetworkOrder(record.addr.inet.port, ports->inetPort);
      return true;
    }
    case ZEB_FAMILY_IPX: {
      const ServicePorts* ports = FindService(service);
      // Over IPX only datagrams are accepted, whatever the row's streamToo says.
      if (ports == nullptr || !datagram) return false;
      record.protocol = ZEB_PROTOCOL_IPX;
      StoreNetworkOrder(record.addr.ipx.socketNumber, ports->ipxSocket);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

VantorResult MakeAddrByService(uint16_t socketType, uint16_t service, const Zebaddr* source,
                               Zebaddr* destination) {
  if (source == nullptr || destination == nullptr) return VANTOR_ERROR;
  Zebaddr record;
  memcpy(&record, source, sizeof record);
  const bool accepted = ApplyService(socketType, service, record);
  memcpy(destination, &record, sizeof record);
  return accepted ? VANTOR_OK : VANTOR_ERROR;
}

}  // namespace vantor
