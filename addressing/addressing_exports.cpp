// The addressing exports. The record work is in the platform-neutral library;
// byte order and the service look-up go to Windows Sockets, which the host
// has started (the library never does).
#include <winsock2.h>

#include "addressing/address_conversion.h"
#include "addressing/service_address.h"
#include "addressing/service_info.h"
#include "exports/vantor.h"

extern "C" {

uint16_t VANTOR_API VantorGetAddrID(const void* record) { return vantor::GetAddrId(record); }

VantorResult VANTOR_API VantorZebaddrToPyxaddr(const Zebaddr* source, Pyxaddr* destination) {
  return vantor::ZebaddrToPyxaddr(source, destination);
}

VantorResult VANTOR_API VantorPyxaddrToZebaddr(const Pyxaddr* source, Zebaddr* destination) {
  return vantor::PyxaddrToZebaddr(source, destination);
}

VantorResult VANTOR_API VantorMakeAddrByService(uint16_t socketType, uint16_t service, const Zebaddr* source,
                                                Zebaddr* destination) {
  return vantor::MakeAddrByService(socketType, service, source, destination);
}

uint16_t VANTOR_API VantorChgWordH2N(uint16_t value) { return ::htons(value); }

uint16_t VANTOR_API VantorChgWordN2H(uint16_t value) { return ::ntohs(value); }

uint32_t VANTOR_API VantorChgDWordH2N(uint32_t value) { return ::htonl(value); }

uint32_t VANTOR_API VantorChgDWordN2H(uint32_t value) { return ::ntohl(value); }

VantorResult VANTOR_API VantorGetNetServiceInfo(const char* serviceName, const char* protocolName,
                                                NetServiceInfo* info) {
  // A null protocol name is legal (any protocol); a null service name is not.
  if (info == nullptr || serviceName == nullptr) return VANTOR_ERROR_PARAM;
  // The entry lives in per-thread storage of Windows Sockets; it is copied
  // out before anything else can call into the sockets library on this thread.
  const servent* entry = ::getservbyname(serviceName, protocolName);
  if (entry == nullptr) return VANTOR_ERROR_SYSTEM;
  const vantor::ServiceEntry found = {entry->s_name, entry->s_proto, static_cast<uint16_t>(entry->s_port)};
  vantor::FillNetServiceInfo(found, *info);
  return VANTOR_OK;
}

}  // extern "C"
