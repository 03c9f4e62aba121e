// vantor service: the service database entry, through VantorGetNetServiceInfo.
#include <cstring>
#include <iostream>
#include <string>

#include "exports/vantor.h"
#include "tools/commands.h"
#include "tools/demo_trace.h"
#include "tools/host_system.h"

namespace vantor::tool {

namespace {

// Taking both names and calling ExpectEnd before anything else means a bad command line ends as a
// usage error (exit code 2) without starting Windows Sockets.
int RunService(ArgList& args) {
  const std::string name = args.TakePositional("NAME");
  const std::string protocol = args.TakePositional("PROTO");
  args.ExpectEnd();
  // Declared at function scope, so the session object outlives the lookup and the printing below.
  // A failed start exits with code 1.
  WinsockSession sockets;
  if (!sockets.Started()) throw ToolError(kExitFailed, "Windows Sockets cannot be started");
  NetServiceInfo info;
  std::memset(&info, 0, sizeof info);
  const uint32_t result = VantorGetNetServiceInfo(name.c_str(), protocol.c_str(), &info);
  if (result != VANTOR_OK) {
    throw ToolError(kExitFailed, "no service '" + name + "' for protocol '" + protocol +
                                     "' in the service database (" + ResultText(result) + ")");
  }
  // The port stays in network order inside info, so its two bytes are printed straight from memory
  // while the number goes through VantorChgWordN2H. Port 161 (0x00A1) therefore shows 161 with
  // bytes 00 and A1, high byte first.
  std::cout << "service  " << info.serviceName << "\n"
            << "protocol " << info.protocolName << "\n"
            << "port     " << VantorChgWordN2H(info.port) << " (network order bytes "
            << Hex(reinterpret_cast<const uint8_t*>(&info.port)[0], 2) << " "
            << Hex(reinterpret_cast<const uint8_t*>(&info.port)[1], 2) << ")\n"
            << "family   " << info.family << (info.family == ZEB_FAMILY_INET ? " (inet)" : "") << "\n";
  return kExitOk;
}

}  // namespace

const Command kServiceCommand = {
    "service", "look a service up in the service database",
    "usage: vantor service NAME PROTO\n"
    "\n"
    "Prints the entry that VantorGetNetServiceInfo gives for the service NAME and\n"
    "the protocol PROTO (for example: vantor service snmp udp): the official name,\n"
    "the protocol, the port and the family. Exit code 1 when there is no entry.\n",
    RunService, nullptr};

}  // namespace vantor::tool
