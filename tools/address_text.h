// Address records as text for the host tool: IPv4 addresses, service and
// protocol names, and readable dumps of Zebaddr and Pyxaddr records with
// their bytes. Platform-neutral, so that it is tested natively too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "exports/vantor.h"

namespace vantor::tool {

using Ipv4Address = std::array<uint8_t, 4>;

// Dotted decimal, four parts of 0 to 255 without signs or blanks.
std::optional<Ipv4Address> ParseIpv4(const std::string& text);

// "snmp", "snmp-trap", "suite", "any" or a number 0 to 65535 (the library
// refuses what is not a service); a UsageError for anything else.
uint16_t ParseServiceNumber(const std::string& text);
// "dgram", "stream" or a number 0 to 65535.
uint16_t ParseSocketType(const std::string& text);
// "udp", "tcp", "ipx" or a number 0 to 65535 (0x prefix allowed).
uint16_t ParseProtocol(const std::string& text);

std::string FamilyName(uint16_t family);
// Space-separated two-digit hex bytes.
std::string HexBytes(const void* data, size_t size);

// Multi-line descriptions, each line indented by `indent`.
std::string DescribeZebaddr(const Zebaddr& record, const std::string& indent);
std::string DescribePyxaddr(const Pyxaddr& record, const std::string& indent);

}  // namespace vantor::tool
