// VantorMakeAddrByService: every cell of the service table, byte for byte,
// through the library and (on Windows) through the export.
#include "addressing/service_address.h"

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/addressing/addressing_api.h"
#include "tests/addressing/record_bytes.h"

namespace addressing_test {
namespace {

constexpr uint16_t kInet = 2;
constexpr uint16_t kIpx = 6;
constexpr uint16_t kAppleTalk = 16;
constexpr uint16_t kLpt = 0x9707;
constexpr uint16_t kDatagram = 2;

// Where a service's number lands, as an offset into the first slot.
constexpr size_t kInetPortOffset = 2;
constexpr size_t kIpxSocketOffset = 12;
constexpr size_t kLocalPortOffset = 2;

constexpr uint16_t kSourceProtocol = 0x4321;

// A source whose every byte but the first family is a pattern, so that any
// byte the call changes shows up.
ZebBytes SourceRecord(uint16_t family) {
  ZebBytes bytes;
  PutPattern(bytes, 0, kZebaddrSize, 0x31);
  PutLe16(bytes, 0, kSourceProtocol);
  PutLe16(bytes, kZebAddr, family);
  return bytes;
}

// An accepted cell: the protocol written and the two bytes of the number in
// memory order (network byte order).
struct Cell {
  uint16_t family;
  uint16_t service;
  bool datagramOnly;
  uint16_t protocol;
  uint8_t number[2];
};

// Every accepted cell; everything else is refused.
const Cell kAcceptedCells[] = {
    {kInet, 1, true, 17, {0x00, 0xA1}},   {kInet, 2, true, 17, {0x00, 0xA2}},
    {kInet, 11, true, 17, {0xB9, 0xB9}},  {kInet, 12, true, 17, {0x00, 0x00}},
    {kIpx, 1, true, 1000, {0x90, 0x0F}},  {kIpx, 2, true, 1000, {0x90, 0x10}},
    {kIpx, 11, true, 1000, {0xB9, 0xB9}}, {kIpx, 12, true, 1000, {0x00, 0x00}},
};

// Internet services 11 and 12 over a stream (any socket type but 2): TCP.
const Cell kStreamCells[] = {
    {kInet, 11, false, 6, {0xB9, 0xB9}},
    {kInet, 12, false, 6, {0x00, 0x00}},
};

// What the destination must hold, or false for a refused request.
bool Expected(uint16_t socketType, uint16_t family, uint16_t service, ZebBytes& expected) {
  expected = SourceRecord(family);
  if (family == kLpt) {
    PutLe16(expected, kZebAddr + kLocalPortOffset, 0);
    return true;
  }
  const std::vector<Cell> cells(
      socketType == kDatagram ? std::begin(kAcceptedCells) : std::begin(kStreamCells),
      socketType == kDatagram ? std::end(kAcceptedCells) : std::end(kStreamCells));
  for (const Cell& cell : cells) {
    if (cell.family != family || cell.service != service) continue;
    PutLe16(expected, 0, cell.protocol);
    const size_t at = kZebAddr + (family == kInet ? kInetPortOffset : kIpxSocketOffset);
    expected[at] = cell.number[0];
    expected[at + 1] = cell.number[1];
    return true;
  }
  return false;
}

template <typename Api>
class MakeAddrByService : public ::testing::Test {};
TYPED_TEST_SUITE(MakeAddrByService, Apis, ApiNames);

TYPED_TEST(MakeAddrByService, EveryCellOfTheServiceTable) {
  const uint16_t families[] = {kInet, kIpx, kAppleTalk, kLpt, 0, 1, 0x9807, 0x980A, 0x9901, 0x0200, 0xFFFF};
  const uint16_t socketTypes[] = {kDatagram, 1, 0, 3, 5, 0x0102, 0xFFFF};
  std::vector<uint16_t> services;
  for (uint16_t s = 0; s <= 13; ++s) services.push_back(s);
  services.insert(services.end(), {0x0101, 0x010B, 0xFFFF});

  for (uint16_t family : families) {
    for (uint16_t service : services) {
      for (uint16_t socketType : socketTypes) {
        SCOPED_TRACE(testing::Message() << "family 0x" << std::hex << family << ", service " << std::dec
                                        << service << ", socket type " << socketType);
        const ZebBytes source = SourceRecord(family);
        Guarded<Zebaddr> in(source);
        Guarded<Zebaddr> out(0xCC);
        ZebBytes expected;
        const bool accept = Expected(socketType, family, service, expected);
        EXPECT_EQ(TypeParam::MakeAddrByService(socketType, service, in.Get(), out.Get()),
                  accept ? VANTOR_OK : VANTOR_ERROR);
        // A refusal leaves the unchanged copy of the source.
        EXPECT_EQ(Hex(out.Content()), Hex(accept ? expected : source));
        EXPECT_EQ(Hex(in.Content()), Hex(source)) << "the source must not change";
        EXPECT_TRUE(out.GuardsIntact());
      }
    }
  }
}

TYPED_TEST(MakeAddrByService, WritesOnlyProtocolAndPortOfTheFirstSlot) {
  // Spelled out once without the table: an Internet SNMP request over UDP.
  ZebBytes source = Filled<kZebaddrSize>(0x77);
  PutLe16(source, 0, 6);
  PutLe16(source, kZebAddr, kInet);
  ZebBytes expected = source;
  expected[0] = 17;
  expected[1] = 0;
  expected[kZebAddr + 2] = 0x00;
  expected[kZebAddr + 3] = 0xA1;
  Guarded<Zebaddr> in(source);
  Guarded<Zebaddr> out(0);
  ASSERT_EQ(TypeParam::MakeAddrByService(kDatagram, 1, in.Get(), out.Get()), VANTOR_OK);
  EXPECT_EQ(Hex(out.Content()), Hex(expected));

  // A local port keeps its protocol and name; only the port field is cleared.
  ZebBytes local = Filled<kZebaddrSize>(0x55);
  PutLe16(local, kZebAddr, kLpt);
  PutText(local, kZebAddr + 4, std::string("LPT1:\0", 6));
  ZebBytes localExpected = local;
  localExpected[kZebAddr + 2] = 0;
  localExpected[kZebAddr + 3] = 0;
  in.Set(local);
  ASSERT_EQ(TypeParam::MakeAddrByService(0, 0, in.Get(), out.Get()), VANTOR_OK);
  EXPECT_EQ(Hex(out.Content()), Hex(localExpected));
}

TYPED_TEST(MakeAddrByService, SourceAndDestinationMayBeOneRecord) {
  struct Case {
    uint16_t family;
    uint16_t service;
    uint16_t socketType;
  };
  const Case cases[] = {
      {kInet, 1, kDatagram}, {kInet, 11, 1}, {kIpx, 2, kDatagram}, {kLpt, 0, 0}, {kInet, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << ", service " << c.service);
    ZebBytes expected;
    const bool accept = Expected(c.socketType, c.family, c.service, expected);
    Guarded<Zebaddr> record(SourceRecord(c.family));
    EXPECT_EQ(TypeParam::MakeAddrByService(c.socketType, c.service, record.Get(), record.Get()),
              accept ? VANTOR_OK : VANTOR_ERROR);
    EXPECT_EQ(Hex(record.Content()), Hex(accept ? expected : SourceRecord(c.family)));
    EXPECT_TRUE(record.GuardsIntact());
  }
}

TYPED_TEST(MakeAddrByService, NullRecordsAreRefusedWithoutWriting) {
  Guarded<Zebaddr> record(SourceRecord(kInet));
  EXPECT_EQ(TypeParam::MakeAddrByService(kDatagram, 1, nullptr, record.Get()), VANTOR_ERROR);
  EXPECT_EQ(TypeParam::MakeAddrByService(kDatagram, 1, record.Get(), nullptr), VANTOR_ERROR);
  EXPECT_EQ(TypeParam::MakeAddrByService(kDatagram, 1, nullptr, nullptr), VANTOR_ERROR);
  EXPECT_EQ(Hex(record.Content()), Hex(SourceRecord(kInet)));
}

TYPED_TEST(MakeAddrByService, RecordAtAnOddAddressIsHandledAlike) {
  // Callers pack records in their own buffers; nothing may depend on alignment.
  uint8_t buffer[1 + kZebaddrSize + 1] = {};
  const ZebBytes source = SourceRecord(kIpx);
  memcpy(buffer + 1, source.data(), kZebaddrSize);
  auto* record = reinterpret_cast<Zebaddr*>(buffer + 1);
  ASSERT_EQ(TypeParam::MakeAddrByService(kDatagram, 11, record, record), VANTOR_OK);
  ZebBytes result;
  memcpy(result.data(), buffer + 1, kZebaddrSize);
  ZebBytes expected;
  ASSERT_TRUE(Expected(kDatagram, kIpx, 11, expected));
  EXPECT_EQ(Hex(result), Hex(expected));
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1 + kZebaddrSize], 0);
}

#if defined(_WIN32)
// The 16-bit arguments take 32-bit stack slots of which only the low half
// counts; a caller may leave anything in the high half.
TEST(MakeAddrByServiceExport, OnlyTheLowHalfOfEachSixteenBitSlotCounts) {
  using WideCall = VantorResult(WINAPI*)(uint32_t, uint32_t, const Zebaddr*, Zebaddr*);
  HMODULE module = ::GetModuleHandleA("Vantor.dll");
  ASSERT_NE(module, nullptr);
  auto call = reinterpret_cast<WideCall>(
      reinterpret_cast<void*>(::GetProcAddress(module, "VantorMakeAddrByService")));
  ASSERT_NE(call, nullptr);

  struct Case {
    uint32_t socketType;
    uint32_t service;
    bool accept;
  };
  const Case cases[] = {
      {0xABCD0002, 0x12340001, true}, {0x00010001, 0xFFFF0001, false}, {0x00000002, 0x0001000B, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.socketType << " " << c.service);
    Guarded<Zebaddr> in(SourceRecord(kInet));
    Guarded<Zebaddr> out(0xCC);
    EXPECT_EQ(call(c.socketType, c.service, in.Get(), out.Get()), c.accept ? VANTOR_OK : VANTOR_ERROR);
    ZebBytes expected;
    ASSERT_EQ(
        Expected(static_cast<uint16_t>(c.socketType), kInet, static_cast<uint16_t>(c.service), expected),
        c.accept);
    EXPECT_EQ(Hex(out.Content()), Hex(c.accept ? expected : SourceRecord(kInet)));
  }
}
#endif

}  // namespace
}  // namespace addressing_test
