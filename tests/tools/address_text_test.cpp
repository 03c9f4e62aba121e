// Address texts of vantor.exe: what counts as an IPv4 address, the service,
// socket and protocol names, and the record dumps with their bytes.
#include "tools/address_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/tool_args.h"

namespace vantor::tool {
namespace {

// Checks the parsers that turn command-line words into addresses and numbers, and the two
// functions that dump an address record as text. ParseIpv4 answers bad text with an empty
// optional, while the service, socket type and protocol parsers throw UsageError. The dump tests
// zero a record, fill chosen fields and search the output for exact lines, so a change of wording
// or spacing in the dump fails them.
TEST(AddressText, Ipv4AddressesAreFourDecimalPartsOfAByte) {
  const auto good = ParseIpv4("192.168.1.20");
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(*good, (Ipv4Address{192, 168, 1, 20}));
  EXPECT_EQ(ParseIpv4("0.0.0.0").value(), (Ipv4Address{0, 0, 0, 0}));
  EXPECT_EQ(ParseIpv4("255.255.255.255").value(), (Ipv4Address{255, 255, 255, 255}));
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1.2.3.4 ", " 1.2.3.4", "1..3.4", "1.2.3.",
                          "-1.2.3.4", "1.2.3.0004", "a.b.c.d", "1.2.3.4x", "1,2,3,4"}) {
    EXPECT_FALSE(ParseIpv4(bad).has_value()) << bad;
  }
}

// Names are matched with their case, so "SNMP" is an error. Other text must be a number: 7 and
// 0x10E pass, 65536 is one more than sixteen bits hold, and empty text does not count as 0.
TEST(AddressText, ServiceSocketAndProtocolNamesOrNumbers) {
  EXPECT_EQ(ParseServiceNumber("snmp"), ZEB_SERVICE_SNMP);
  EXPECT_EQ(ParseServiceNumber("snmp-trap"), ZEB_SERVICE_SNMP_TRAP);
  EXPECT_EQ(ParseServiceNumber("suite"), ZEB_SERVICE_SUITE);
  EXPECT_EQ(ParseServiceNumber("any"), ZEB_SERVICE_ANY_PORT);
  EXPECT_EQ(ParseServiceNumber("7"), 7);  // the library decides what is a service
  EXPECT_EQ(ParseSocketType("dgram"), ZEB_SOCKET_DATAGRAM);
  EXPECT_EQ(ParseSocketType("stream"), 1);
  EXPECT_EQ(ParseProtocol("udp"), ZEB_PROTOCOL_UDP);
  EXPECT_EQ(ParseProtocol("0x10E"), 0x10E);
  EXPECT_THROW(ParseServiceNumber("frob"), UsageError);
  EXPECT_THROW(ParseServiceNumber("SNMP"), UsageError);
  EXPECT_THROW(ParseServiceNumber("65536"), UsageError);
  EXPECT_THROW(ParseProtocol(""), UsageError);
  // EXPECT_THROW cannot look at the message, so the exception is caught by hand; FAIL ends the
  // test when nothing is thrown.
  try {
    ParseSocketType("raw");
    FAIL() << "no UsageError";
  } catch (const UsageError& e) {
    EXPECT_STREQ(e.what(), "unknown socket type 'raw' (dgram, stream or a number)");
  }
}

TEST(AddressText, ZebaddrDumpShowsFieldsAndEveryByte) {
  Zebaddr record;
  // The dump prints the whole record, so bytes that no assignment below reaches need a known value
  // too.
  std::memset(&record, 0, sizeof record);
  record.protocol = ZEB_PROTOCOL_UDP;
  record.addr.inet.family = ZEB_FAMILY_INET;
  record.addr.inet.port = static_cast<uint16_t>(0xA100);  // 161 in network order on a little-endian host
  const uint8_t address[4] = {10, 0, 0, 1};
  std::memcpy(record.addr.inet.address, address, sizeof address);
  record.addr2.local.family = ZEB_FAMILY_LPT;
  record.addr2.local.port = 3;
  std::memset(record.addr2.local.portName, 'N', sizeof record.addr2.local.portName);  // no NUL in the field

  const std::string text = DescribeZebaddr(record, "  ");
  EXPECT_NE(text.find("  protocol 17 (0x0011)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  addr     family 0x0002 (inet) port 161 address 10.0.0.1\n"), std::string::npos)
      << text;
  // A name without its NUL is read no further than its field.
  EXPECT_NE(text.find("  addr2    family 0x9707 (LPT) port field 3 name \"" + std::string(22, 'N') + "\"\n"),
            std::string::npos)
      << text;
  // The 9 skips the label itself, five letters and four blanks.
  const std::string bytes = text.substr(text.find("bytes    ") + 9);
  EXPECT_EQ(bytes.size(), sizeof(Zebaddr) * 3);  // "xx " per byte, the last one with a line feed
  // Ten bytes at three characters each: protocol 17 as 11 00, family 2 as 02 00, port 161 as 00
  // a1, then 10.0.0.1.
  EXPECT_EQ(bytes.substr(0, 30), "11 00 02 00 00 a1 0a 00 00 01 ");
}

TEST(AddressText, PyxaddrDumpTellsLocalPortsFromNetworkAddresses) {
  Pyxaddr local;
  std::memset(&local, 0, sizeof local);
  local.protocol = 0x106;
  local.addr.localPort.family = ZEB_FAMILY_USB;
  local.addr.localPort.portNumber = 1;
  local.addr.localPort.portLow = 4;
  local.addr.localPort.protocolClass = 1;
  local.addr2.localName.family = ZEB_FAMILY_LPT;
  std::strcpy(local.addr2.localName.portName, "USB001");
  const std::string text = DescribePyxaddr(local, "");
  EXPECT_NE(text.find("addr     family 0x9901 (USB) port number 1 port low 4 protocol class 1\n"),
            std::string::npos)
      << text;
  // Here the LPT family is followed by its name alone; the Zebaddr dump puts a port field before
  // it.
  EXPECT_NE(text.find("addr2    family 0x9707 (LPT) name \"USB001\"\n"), std::string::npos) << text;

  Pyxaddr ipx;
  std::memset(&ipx, 0, sizeof ipx);
  ipx.addr.ipx.family = ZEB_FAMILY_IPX;
  ipx.addr.ipx.socketNumber = static_cast<uint16_t>(0x0F90);  // 0x900F in network order
  // A family number without a known layout is dumped as the number alone, with no name or fields
  // after it.
  ipx.addr2.family = 0x1234;
  const std::string ipxText = DescribePyxaddr(ipx, "");
  EXPECT_NE(ipxText.find("family 0x0006 (ipx) network 00 00 00 00 node 00 00 00 00 00 00 socket 0x900F\n"),
            std::string::npos)
      << ipxText;
  EXPECT_NE(ipxText.find("addr2    family 0x1234\n"), std::string::npos) << ipxText;
}

}  // namespace
}  // namespace vantor::tool
