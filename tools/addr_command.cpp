// vantor addr: a Zebaddr from an IPv4 address or a local port name, its
// conversion to a Pyxaddr and back, and a service address made from it.
#include <cstring>
#include <iostream>
#include <string>

#include "exports/vantor.h"
#include "tools/address_text.h"
#include "tools/commands.h"
#include "tools/demo_trace.h"

namespace vantor::tool {

namespace {

constexpr uint32_t kMaxPort = 0xFFFF;
constexpr uint16_t kDefaultLocalProtocol = 0;
// One less than the field, so that a name of this length still has room for its NUL; the memcpy
// below copies size() + 1 bytes and relies on it.
constexpr size_t kMaxPortNameLength = ZEBADDR_PORT_NAME_SIZE - 1;

// Only the first character decides: 10abc counts as an address and is then refused by ParseIpv4,
// not tried as a port name, while an empty text goes the port name's way.
bool LooksLikeAddress(const std::string& text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

// Zeroes the whole record before filling one kind of slot, so the bytes it does not set are 0 in
// the dump and in RunAddr's memcmp. An address fills addr only and defaults to TCP; a port name
// fills both slots and defaults to protocol 0.
Zebaddr BuildZebaddr(const std::string& target, ArgList& args) {
  const auto port = args.TakeOption("--port");
  const auto protocol = args.TakeOption("--protocol");
  Zebaddr record;
  std::memset(&record, 0, sizeof record);
  if (LooksLikeAddress(target)) {
    const auto address = ParseIpv4(target);
    if (!address) throw UsageError("bad IPv4 address '" + target + "'");
    record.protocol = protocol ? ParseProtocol(*protocol) : ZEB_PROTOCOL_TCP;
    record.addr.inet.family = ZEB_FAMILY_INET;
    // An Internet slot keeps its port in network order, which NetworkToHost undoes for the dump; a
    // local slot's port field below is stored as given. Without --port both are 0.
    record.addr.inet.port =
        VantorChgWordH2N(static_cast<uint16_t>(port ? ParseUnsigned(*port, kMaxPort, "--port") : 0));
    std::memcpy(record.addr.inet.address, address->data(), address->size());
    return record;
  }
  if (target.size() > kMaxPortNameLength) {
    throw UsageError("port name '" + target + "' is too long (at most " + std::to_string(kMaxPortNameLength) +
                     " characters)");
  }
  record.protocol = protocol ? ParseProtocol(*protocol) : kDefaultLocalProtocol;
  record.addr.local.family = ZEB_FAMILY_LPT;
  record.addr.local.port = static_cast<uint16_t>(port ? ParseUnsigned(*port, kMaxPort, "--port") : 0);
  std::memcpy(record.addr.local.portName, target.c_str(), target.size() + 1);
  // Both slots name the port, as the library's conversion back makes them.
  record.addr2 = record.addr;
  return record;
}

// The command line is parsed completely, from BuildZebaddr to ExpectEnd, before the first output,
// so a UsageError leaves no half-finished report on stdout. --socket alone is refused, since only
// the service call uses it.
int RunAddr(ArgList& args) {
  const std::string target = args.TakePositional("ADDRESS|PORTNAME");
  const Zebaddr record = BuildZebaddr(target, args);
  const auto service = args.TakeOption("--service");
  const auto socketType = args.TakeOption("--socket");
  if (socketType && !service) throw UsageError("--socket needs --service");
  const uint16_t serviceNumber = service ? ParseServiceNumber(*service) : 0;
  const uint16_t socketNumber = socketType ? ParseSocketType(*socketType) : ZEB_SOCKET_DATAGRAM;
  args.ExpectEnd();

  bool ok = true;
  std::cout << "Zebaddr of " << target << " (" << sizeof(Zebaddr) << " bytes)\n"
            << DescribeZebaddr(record, "  ");
  const uint16_t family = VantorGetAddrID(&record);
  std::cout << "VantorGetAddrID: " << family << " (" << FamilyName(family) << ")\n";

  Pyxaddr compact;
  std::memset(&compact, 0xFF, sizeof compact);  // shows what the conversion writes
  const uint32_t toPyx = VantorZebaddrToPyxaddr(&record, &compact);
  std::cout << "VantorZebaddrToPyxaddr: " << ResultText(toPyx) << " (" << sizeof(Pyxaddr) << " bytes)\n"
            << DescribePyxaddr(compact, "  ");
  if (toPyx == VANTOR_OK) {
    Zebaddr back;
    const uint32_t toZeb = VantorPyxaddrToZebaddr(&compact, &back);
    // Compares all bytes, unused ones included. A difference is only printed, with the changed
    // record; ok depends on the library's result alone.
    const bool same = std::memcmp(&back, &record, sizeof back) == 0;
    std::cout << "VantorPyxaddrToZebaddr: " << ResultText(toZeb) << (same ? ", the same record" : ", changed")
              << "\n";
    if (!same) std::cout << DescribeZebaddr(back, "  ");
    ok = toZeb == VANTOR_OK;
  } else {
    // Flushing stdout first keeps the report ahead of the error message where both streams go to
    // the same console.
    std::cout.flush();
    std::cerr << "vantor addr: the library does not convert " << target << " to a Pyxaddr\n";
    ok = false;
  }

  // Runs even when the conversion failed, as it starts from record and not from compact; either
  // refusal makes the exit code kExitFailed.
  if (service) {
    Zebaddr serviceRecord;
    const uint32_t made = VantorMakeAddrByService(socketNumber, serviceNumber, &record, &serviceRecord);
    std::cout << "VantorMakeAddrByService(socket type " << socketNumber << ", service " << serviceNumber
              << "): " << ResultText(made) << "\n"
              << DescribeZebaddr(serviceRecord, "  ");
    if (made != VANTOR_OK) {
      std::cout.flush();
      std::cerr << "vantor addr: the library refuses service " << *service << " with socket type "
                << socketNumber << " for this address\n";
      ok = false;
    }
  }
  return ok ? kExitOk : kExitFailed;
}

}  // namespace

const Command kAddrCommand = {
    "addr", "build an address record, convert it and apply a service",
    "usage: vantor addr ADDRESS|PORTNAME [--port N] [--protocol P] [--service S [--socket T]]\n"
    "\n"
    "Builds a Zebaddr from an IPv4 address (192.168.1.20) or a local port name\n"
    "(LPT1:, at most 21 characters; both slots name it), prints its fields and\n"
    "bytes, converts it to a Pyxaddr and back, and with --service makes the\n"
    "service's address from it.\n"
    "\n"
    "  --port N       Internet port (host order), or a local slot's port field\n"
    "  --protocol P   udp, tcp, ipx or a number (default: tcp, 0 for a port name)\n"
    "  --service S    snmp, snmp-trap, suite, any or a number\n"
    "  --socket T     dgram (the default), stream or a number\n"
    "\n"
    "Exit code 1 when the library refuses the conversion or the service.\n",
    RunAddr, nullptr};

}  // namespace vantor::tool
