// The exports of the addressing family. The record work is in the
// platform-neutral library, which checks its own arguments (null records
// included, so that its native tests hold them), and runs here under the
// export guard; byte order and the service look-up go to Windows Sockets,
// which the host has started (the library never does).
#include <winsock2.h>

#include "addressing/address_conversion.h"
#include "addressing/service_address.h"
#include "addressing/service_info.h"
#include "core/export_guard.h"
#include "exports/vantor.h"

using vantor::GuardExport;

namespace {

// The entry lives in per-thread storage of Windows Sockets, so it stays valid
// until this thread's next sockets call; the caller copies it out before that.
bool LookUpService(const char* serviceName, const char* protocolName, vantor::ServiceEntry& entry) {
  const servent* found = ::getservbyname(serviceName, protocolName);
  if (found == nullptr) return false;
  entry = {found->s_name, found->s_proto, static_cast<uint16_t>(found->s_port)};
  return true;
}

}  // namespace

extern "C" {

uint16_t VANTOR_API VantorGetAddrID(const void* record) noexcept {
  return GuardExport(uint16_t{0}, [&] { return vantor::GetAddrId(record); });
}

VantorResult VANTOR_API VantorZebaddrToPyxaddr(const Zebaddr* source, Pyxaddr* destination) noexcept {
  return GuardExport(VANTOR_ERROR, [&] { return vantor::ZebaddrToPyxaddr(source, destination); });
}

VantorResult VANTOR_API VantorPyxaddrToZebaddr(const Pyxaddr* source, Zebaddr* destination) noexcept {
  return GuardExport(VANTOR_ERROR, [&] { return vantor::PyxaddrToZebaddr(source, destination); });
}

VantorResult VANTOR_API VantorMakeAddrByService(uint16_t socketType, uint16_t service, const Zebaddr* source,
                                                Zebaddr* destination) noexcept {
  return GuardExport(VANTOR_ERROR,
                     [&] { return vantor::MakeAddrByService(socketType, service, source, destination); });
}

uint16_t VANTOR_API VantorChgWordH2N(uint16_t value) noexcept { return ::htons(value); }

uint16_t VANTOR_API VantorChgWordN2H(uint16_t value) noexcept { return ::ntohs(value); }

uint32_t VANTOR_API VantorChgDWordH2N(uint32_t value) noexcept { return ::htonl(value); }

uint32_t VANTOR_API VantorChgDWordN2H(uint32_t value) noexcept { return ::ntohl(value); }

VantorResult VANTOR_API VantorGetNetServiceInfo(const char* serviceName, const char* protocolName,
                                                NetServiceInfo* info) noexcept {
  return GuardExport(VANTOR_ERROR, [&] {
    return vantor::GetNetServiceInfo(serviceName, protocolName, info, LookUpService);
  });
}

}  // extern "C"
