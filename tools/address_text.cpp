/*
 * Turns command-line words into address numbers and address records into text. The parsers for
 * services, socket types and protocols look a word up in a small table of names or read it as a
 * number, and the two Describe functions build their lines from the same helpers for family, port
 * and bytes. Network slots of both record kinds go through one routine, while local ports are
 * described separately because the two records store them differently. Nothing here keeps state,
 * so calls can come in any order.
 */
#include "tools/address_text.h"

#include <cstdio>
#include <cstring>

#include "tools/tool_args.h"

namespace vantor::tool {

namespace {

constexpr uint32_t kMaxOctet = 255;
constexpr uint32_t kMax16 = 0xFFFF;
constexpr size_t kIpv4Parts = 4;
// Caps an octet at 999 before the range check, so value cannot overflow; a fourth digit is left
// over and then fails as a missing dot or as trailing text.
constexpr size_t kMaxOctetDigits = 3;
constexpr size_t kHexByteText = 4;  // "ff " and its terminator
constexpr uint16_t kSocketStream = 1;

struct NamedNumber {
  const char* name;
  uint16_t value;
};

constexpr NamedNumber kServices[] = {
    {"snmp", ZEB_SERVICE_SNMP},
    {"snmp-trap", ZEB_SERVICE_SNMP_TRAP},
    {"suite", ZEB_SERVICE_SUITE},
    {"any", ZEB_SERVICE_ANY_PORT},
};
constexpr NamedNumber kSocketTypes[] = {
    {"dgram", ZEB_SOCKET_DATAGRAM},
    {"stream", kSocketStream},
};
constexpr NamedNumber kProtocols[] = {
    {"udp", ZEB_PROTOCOL_UDP},
    {"tcp", ZEB_PROTOCOL_TCP},
    {"ipx", ZEB_PROTOCOL_IPX},
};
constexpr NamedNumber kFamilies[] = {
    {"inet", ZEB_FAMILY_INET}, {"ipx", ZEB_FAMILY_IPX},         {"appletalk", ZEB_FAMILY_APPLETALK},
    {"LPT", ZEB_FAMILY_LPT},   {"LPT_USB", ZEB_FAMILY_LPT_USB}, {"LPT.USB", ZEB_FAMILY_LPT_DOT_USB},
    {"USB", ZEB_FAMILY_USB},
};

// The names are tried first, with exact case. Text that starts with a digit is then read as a
// number up to 0xFFFF; anything else, the empty text and -1 included, gives a UsageError that
// lists the table's names.
template <size_t N>
uint16_t ParseNamed(const NamedNumber (&table)[N], const std::string& text, const std::string& what) {
  for (const NamedNumber& row : table) {
    if (text == row.name) return row.value;
  }
  if (text.empty() || !(text[0] >= '0' && text[0] <= '9')) {
    std::string names;
    for (const NamedNumber& row : table) names += std::string(names.empty() ? "" : ", ") + row.name;
    throw UsageError("unknown " + what + " '" + text + "' (" + names + " or a number)");
  }
  return static_cast<uint16_t>(ParseUnsigned(text, kMax16, what));
}

std::string Hex16(uint16_t value) {
  char text[sizeof "0xFFFF"];
  std::snprintf(text, sizeof text, "0x%04X", unsigned(value));
  return text;
}

// Builds the value from its bytes in memory order, so it does not depend on the host's byte order:
// bytes 0x23 0x8C give 0x23 * 256 + 0x8C = 9100.
uint16_t NetworkToHost(uint16_t value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

std::string Dotted(const uint8_t* address) {
  return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) +
         "." + std::to_string(address[3]);
}

// A character field up to its NUL, never past the field.
std::string FieldText(const char* field, size_t size) {
  const void* nul = std::memchr(field, '\0', size);
  return std::string(field, nul != nullptr ? static_cast<const char*>(nul) - field : size);
}

std::string FamilyText(uint16_t family) {
  const std::string name = FamilyName(family);
  return Hex16(family) + (name.empty() ? "" : " (" + name + ")");
}

// The network families, laid out alike in both records' slots.
bool DescribeNetworkSlot(const uint8_t* slot, std::string& line) {
  uint16_t family;
  // The slot is a plain byte pointer, so the fields are copied out rather than read through a
  // cast, which could break alignment or aliasing rules.
  std::memcpy(&family, slot, sizeof family);
  if (family == ZEB_FAMILY_INET) {
    ZebInetAddress inet;
    std::memcpy(&inet, slot, sizeof inet);
    line += " port " + std::to_string(NetworkToHost(inet.port)) + " address " + Dotted(inet.address);
    return true;
  }
  if (family == ZEB_FAMILY_IPX) {
    ZebIpxAddress ipx;
    std::memcpy(&ipx, slot, sizeof ipx);
    line += " network " + HexBytes(ipx.network, sizeof ipx.network) + " node " +
            HexBytes(ipx.node, sizeof ipx.node) + " socket " + Hex16(NetworkToHost(ipx.socketNumber));
    return true;
  }
  // An AppleTalk slot counts as handled although no details are added; false tells the caller that
  // the family is local or unknown.
  return family == ZEB_FAMILY_APPLETALK;
}

std::string DescribeZebaddrSlot(const ZebaddrSlot& slot) {
  std::string line = "family " + FamilyText(slot.family);
  if (DescribeNetworkSlot(slot.bytes, line)) return line;
  if (slot.family == ZEB_FAMILY_LPT) {
    line += " port field " + std::to_string(slot.local.port) + " name \"" +
            FieldText(slot.local.portName, sizeof slot.local.portName) + "\"";
  }
  return line;
}

bool IsLocalFamily(uint16_t family) {
  return family == ZEB_FAMILY_LPT || family == ZEB_FAMILY_LPT_USB || family == ZEB_FAMILY_LPT_DOT_USB ||
         family == ZEB_FAMILY_USB;
}

}  // namespace

std::optional<Ipv4Address> ParseIpv4(const std::string& text) {
  Ipv4Address address{};
  size_t part = 0;
  size_t pos = 0;
  while (part < kIpv4Parts) {
    size_t digits = 0;
    uint32_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < kMaxOctetDigits) {
      value = value * 10 + uint32_t(text[pos] - '0');
      ++pos;
      ++digits;
    }
    // No digits means an empty part, as in 1..2.3; the range check refuses 256 to 999.
    if (digits == 0 || value > kMaxOctet) return std::nullopt;
    address[part++] = static_cast<uint8_t>(value);
    if (part < kIpv4Parts) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
  }
  if (pos != text.size()) return std::nullopt;
  return address;
}

uint16_t ParseServiceNumber(const std::string& text) { return ParseNamed(kServices, text, "service"); }
uint16_t ParseSocketType(const std::string& text) { return ParseNamed(kSocketTypes, text, "socket type"); }
uint16_t ParseProtocol(const std::string& text) { return ParseNamed(kProtocols, text, "protocol"); }

std::string FamilyName(uint16_t family) {
  for (const NamedNumber& row : kFamilies) {
    if (row.value == family) return row.name;
  }
  // Empty for an unknown family, which FamilyText then shows as its hex value alone.
  return {};
}

std::string HexBytes(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    char byte[kHexByteText];
    std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : " %02x", unsigned(bytes[i]));
    text += byte;
  }
  return text;
}

std::string DescribeZebaddr(const Zebaddr& record, const std::string& indent) {
  std::string text =
      indent + "protocol " + std::to_string(record.protocol) + " (" + Hex16(record.protocol) + ")\n";
  text += indent + "addr     " + DescribeZebaddrSlot(record.addr) + "\n";
  text += indent + "addr2    " + DescribeZebaddrSlot(record.addr2) + "\n";
  text += indent + "bytes    " + HexBytes(&record, sizeof record) + "\n";
  return text;
}

std::string DescribePyxaddr(const Pyxaddr& record, const std::string& indent) {
  std::string text =
      indent + "protocol " + std::to_string(record.protocol) + " (" + Hex16(record.protocol) + ")\n";
  std::string first = "family " + FamilyText(record.addr.family);
  std::string second = "family " + FamilyText(record.addr2.family);
  // The call in the condition may already have added network details to first. When it has not and
  // the family is local, the two slots are read as a pair: addr holds the numbers, addr2 the name.
  // Otherwise addr2 is described by its own family.
  if (!DescribeNetworkSlot(record.addr.bytes, first) && IsLocalFamily(record.addr.family)) {
    first += " port number " + std::to_string(record.addr.localPort.portNumber) + " port low " +
             std::to_string(record.addr.localPort.portLow) + " protocol class " +
             std::to_string(record.addr.localPort.protocolClass);
    second += " name \"" +
              FieldText(record.addr2.localName.portName, sizeof record.addr2.localName.portName) + "\"";
  } else {
    DescribeNetworkSlot(record.addr2.bytes, second);
  }
  text += indent + "addr     " + first + "\n";
  text += indent + "addr2    " + second + "\n";
  text += indent + "bytes    " + HexBytes(&record, sizeof record) + "\n";
  return text;
}

}  // namespace vantor::tool
