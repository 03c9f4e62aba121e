// Zebaddr <-> Pyxaddr conversions, VantorGetAddrID, ParsePortNumber and the
// protocol class, through the library and (on Windows) through the exports.
#include "addressing/address_conversion.h"

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/addressing/addressing_api.h"
#include "tests/addressing/record_bytes.h"

namespace addressing_test {
namespace {

// Checks the conversions between Zebaddr and Pyxaddr records, and the helpers that derive a port
// number and a protocol class from them. Each conversion test builds a source record byte by byte,
// sends it through the fixture's ToPyxaddr or ToZebaddr, and compares a hex dump of the whole
// result with an expected record built the same way. The typed tests run once per entry in Apis;
// the ParsePortNumber and ProtocolClass tests call the library directly. The builders prefill
// records with junk and the fixture prefills destinations with 0xCC, so a stale or unwritten byte
// shows up in the dump.
constexpr uint16_t kLpt = 0x9707;
constexpr uint8_t kJunk = 0xA5;
constexpr uint8_t kDirty = 0xCC;

// Slot offsets of the local layouts.
constexpr size_t kLocalPort = 2;
// The name runs to the end of its slot: 4 + 22 = 26, the Zebaddr slot size.
constexpr size_t kZebPortName = 4;
constexpr size_t kZebPortNameSize = 22;
constexpr size_t kPyxPortNumber = 2;
constexpr size_t kPyxPortLow = 3;
constexpr size_t kPyxProtocolClass = 4;
// This offset counts from the second slot, while the three Pyxaddr offsets above count from the
// first. The name ends with the record: 18 + 2 + 14 = 34.
constexpr size_t kPyxPortName = 2;
constexpr size_t kPyxPortNameSize = 14;

// A Zebaddr with a network address in each slot; the unused tail of each slot
// holds junk that no conversion may carry over.
ZebBytes NetworkZebaddr(uint16_t protocol, uint16_t family) {
  ZebBytes bytes = Filled<kZebaddrSize>(kJunk);
  PutLe16(bytes, 0, protocol);
  PutLe16(bytes, kZebAddr, family);
  // The seeds 0x10 and 0x60 make the two slots differ at every payload byte, so a conversion that
  // swapped the slots or copied one twice would fail.
  PutPattern(bytes, kZebAddr + 2, kSockaddrSize - 2, 0x10);
  PutLe16(bytes, kZebAddr2, family);
  PutPattern(bytes, kZebAddr2 + 2, kSockaddrSize - 2, 0x60);
  return bytes;
}

// A local Zebaddr: its name with a NUL, junk after the NUL and in the second slot.
ZebBytes LocalZebaddr(uint16_t protocol, uint16_t port, const std::string& name, uint16_t family = kLpt) {
  ZebBytes bytes = Filled<kZebaddrSize>(kJunk);
  PutLe16(bytes, 0, protocol);
  PutLe16(bytes, kZebAddr, family);
  PutLe16(bytes, kZebAddr + kLocalPort, port);
  PutText(bytes, kZebAddr + kZebPortName, name);
  // A 22-character name fills the field and gets no NUL; writing one would hit byte 2 + 4 + 22 =
  // 28, the start of the second slot.
  if (name.size() < kZebPortNameSize) bytes[kZebAddr + kZebPortName + name.size()] = 0;
  return bytes;
}

struct LocalPyx {
  uint16_t family;
  uint8_t portNumber;
  uint8_t portLow;
  uint16_t protocolClass;
  std::string name;  // up to 14 characters; a NUL follows a shorter one
};

// The tail value fills whatever is not set below: bytes 6 to 15 of the first slot and the space
// after the name's NUL. Tests pass junk for a source and zero for an expected result.
PyxBytes LocalPyxaddr(uint16_t protocol, const LocalPyx& local, uint8_t tail) {
  PyxBytes bytes = Filled<kPyxaddrSize>(tail);
  PutLe16(bytes, 0, protocol);
  PutLe16(bytes, kPyxAddr, local.family);
  bytes[kPyxAddr + kPyxPortNumber] = local.portNumber;
  bytes[kPyxAddr + kPyxPortLow] = local.portLow;
  PutLe16(bytes, kPyxAddr + kPyxProtocolClass, local.protocolClass);
  // The second slot keeps the LPT family whatever local.family says, so tests that vary the family
  // change the first slot only.
  PutLe16(bytes, kPyxAddr2, kLpt);
  PutText(bytes, kPyxAddr2 + kPyxPortName, local.name);
  // A 14-character name gets no NUL, since that byte would be number 34, one past the end of the
  // record.
  if (local.name.size() < kPyxPortNameSize) bytes[kPyxAddr2 + kPyxPortName + local.name.size()] = 0;
  return bytes;
}

// What a local Pyxaddr must hold: every byte not named is zero.
PyxBytes ExpectedLocalPyxaddr(uint16_t protocol, uint8_t portNumber, uint8_t portLow, uint16_t protocolClass,
                              const std::string& name) {
  return LocalPyxaddr(protocol, {kLpt, portNumber, portLow, protocolClass, name}, 0);
}

// What a local Zebaddr must hold: two identical slots, zero after the name.
ZebBytes ExpectedLocalZebaddr(uint16_t protocol, uint16_t port, const std::string& name) {
  ZebBytes bytes = Filled<kZebaddrSize>(0);
  PutLe16(bytes, 0, protocol);
  for (size_t slot : {kZebAddr, kZebAddr2}) {
    PutLe16(bytes, slot, kLpt);
    PutLe16(bytes, slot + kLocalPort, port);
    PutText(bytes, slot + kZebPortName, name);
  }
  return bytes;
}

template <typename Api>
class AddressConversion : public ::testing::Test {
 protected:
  // Converts and checks the guard bytes; the destination starts dirty.
  VantorResult ToPyxaddr(const ZebBytes& source, PyxBytes& out) {
    Guarded<Zebaddr> in(source);
    Guarded<Pyxaddr> destination(kDirty);
    const VantorResult result = Api::ZebaddrToPyxaddr(in.Get(), destination.Get());
    EXPECT_TRUE(destination.GuardsIntact());
    EXPECT_EQ(Hex(in.Content()), Hex(source)) << "the source must not change";
    out = destination.Content();
    return result;
  }
  VantorResult ToZebaddr(const PyxBytes& source, ZebBytes& out) {
    Guarded<Pyxaddr> in(source);
    Guarded<Zebaddr> destination(kDirty);
    const VantorResult result = Api::PyxaddrToZebaddr(in.Get(), destination.Get());
    EXPECT_TRUE(destination.GuardsIntact());
    EXPECT_EQ(Hex(in.Content()), Hex(source)) << "the source must not change";
    out = destination.Content();
    return result;
  }
};
// Instantiates the suite for each type in Apis. The tests reach the fixture's methods through
// this-> because the base class depends on the type parameter.
TYPED_TEST_SUITE(AddressConversion, Apis, ApiNames);

TYPED_TEST(AddressConversion, NetworkRecordsPassThroughBothWays) {
  struct Case {
    uint16_t protocol;
    uint16_t family;
  };
  // The protocol has no bearing on whether a network record is accepted: 0 and 0xFFFF must come
  // through unchanged like the others.
  const Case cases[] = {{17, 2}, {6, 2}, {1000, 6}, {0, 16}, {0xFFFF, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << ", protocol " << c.protocol);
    const ZebBytes source = NetworkZebaddr(c.protocol, c.family);
    PyxBytes pyx;
    ASSERT_EQ(this->ToPyxaddr(source, pyx), VANTOR_OK);
    // Left uninitialised because the copies below cover it fully: 2 bytes of protocol and two
    // slots of 16 make 34.
    PyxBytes expectedPyx;
    expectedPyx[0] = source[0];
    expectedPyx[1] = source[1];
    memcpy(&expectedPyx[kPyxAddr], &source[kZebAddr], kSockaddrSize);
    memcpy(&expectedPyx[kPyxAddr2], &source[kZebAddr2], kSockaddrSize);
    EXPECT_EQ(Hex(pyx), Hex(expectedPyx));

    ZebBytes back;
    ASSERT_EQ(this->ToZebaddr(pyx, back), VANTOR_OK);
    ZebBytes expectedBack = source;
    // Each Zebaddr slot is 26 bytes but only 16 travel through a Pyxaddr, so the last 10 of each
    // slot cannot be recovered.
    memset(&expectedBack[kZebAddr + kSockaddrSize], 0, kZebSlotSize - kSockaddrSize);
    memset(&expectedBack[kZebAddr2 + kSockaddrSize], 0, kZebSlotSize - kSockaddrSize);
    EXPECT_EQ(Hex(back), Hex(expectedBack)) << "the unused tail of each slot comes back as 0";
  }
}

TYPED_TEST(AddressConversion, LocalZebaddrRecodesIntoBothPyxaddrSlots) {
  struct Case {
    uint16_t protocol;
    uint16_t port;
    const char* name;
    uint8_t portNumber;
    uint16_t protocolClass;
  };
  // The port number comes from the digits in the name, not from the port field: "LPT.USB300:"
  // gives 300 - 256 = 44 while its port is 0x1234. The class depends on the protocol alone.
  const Case cases[] = {
      {0x106, 0x0001, "LPT1:", 1, 1},
      {0x10E, 0xAB12, "LPT2:", 2, 2},  // the high byte of the port is lost
      {0x111, 0x00FF, "USB001", 1, 1},
      {0x107, 0x0000, "LPT_USB3:", 3, 0},
      {0x0000, 0x1234, "LPT.USB300:", 44, 0},
      {0x0106, 0x0100, "", 0, 1},
      {0x010E, 0x0007, "USBPRN", 0, 2},
      {0xFFFF, 0x8080, "ABCDEFGHIJKL7", 7, 0},  // 13 characters: the longest that fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PyxBytes pyx;
    ASSERT_EQ(this->ToPyxaddr(LocalZebaddr(c.protocol, c.port, c.name), pyx), VANTOR_OK);
    // Only the low byte of the port has a place in a Pyxaddr, so 0xAB12 leaves 0x12.
    const uint8_t portLow = static_cast<uint8_t>(c.port & 0xFF);
    EXPECT_EQ(Hex(pyx),
              Hex(ExpectedLocalPyxaddr(c.protocol, c.portNumber, portLow, c.protocolClass, c.name)));
  }
}

TYPED_TEST(AddressConversion, LocalNamesThatDoNotFitAPyxaddrAreRefused) {
  // The Pyxaddr field has 14 bytes and this direction requires room for the NUL, so 14 characters
  // are already one too many.
  const std::string names[] = {
      "LPT1234567890:",           // 14 characters
      "LPT_USB1234567890",        // 17
      "LPT.USB12345678901234",    // 21
      "LPT12345678901234567890",  // 22 without a NUL in the field
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The last name has 23 characters; cutting it to 22 fills the field exactly and leaves no NUL
    // in it.
    ZebBytes source = LocalZebaddr(0x106, 1, name.substr(0, kZebPortNameSize));
    PyxBytes pyx;
    EXPECT_EQ(this->ToPyxaddr(source, pyx), VANTOR_ERROR);
    // A refused family or name still clears the destination: the 0xCC fill must be gone. Null
    // arguments behave differently, see NullRecordsAreRefusedWithoutWriting.
    EXPECT_EQ(Hex(pyx), Hex(Filled<kPyxaddrSize>(0)));
  }
}

TYPED_TEST(AddressConversion, ZebaddrFamiliesOtherThanNetworkAndLptAreRefused) {
  // The first three values are accepted as local families in a Pyxaddr but not in a Zebaddr.
  // 0x0200 and 0x0797 are 2 and 0x9707 with their bytes swapped, which catches a family read in
  // the wrong order.
  for (uint16_t family : {0x9807, 0x980A, 0x9901, 0x0000, 0x0001, 0x0200, 0x0797, 0xFFFF}) {
    SCOPED_TRACE(testing::Message() << "family 0x" << std::hex << family);
    PyxBytes pyx;
    EXPECT_EQ(this->ToPyxaddr(LocalZebaddr(0x106, 1, "LPT1:", family), pyx), VANTOR_ERROR);
    EXPECT_EQ(Hex(pyx), Hex(Filled<kPyxaddrSize>(0)));
  }
}

TYPED_TEST(AddressConversion, EveryLocalPyxaddrFamilyBecomesAnLptZebaddr) {
  for (uint16_t family : {0x9707, 0x9807, 0x980A, 0x9901}) {
    SCOPED_TRACE(testing::Message() << "family 0x" << std::hex << family);
    // portNumber and protocolClass have no effect; junk in the zero tail neither.
    const PyxBytes source = LocalPyxaddr(0x10E, {family, 99, 0x5A, 7, "USB003"}, kJunk);
    ZebBytes zeb;
    ASSERT_EQ(this->ToZebaddr(source, zeb), VANTOR_OK);
    // All four families end up as 0x9707 in both slots, so the original one is lost. The port is
    // rebuilt from portLow alone: 0x5A becomes 0x005A.
    EXPECT_EQ(Hex(zeb), Hex(ExpectedLocalZebaddr(0x10E, 0x005A, "USB003")));
  }
}

TYPED_TEST(AddressConversion, PyxaddrNameWithoutNulIsReadNoFurtherThanItsField) {
  // The name fills the last 14 bytes of the record; the guards after it must
  // not become part of the name.
  const PyxBytes source = LocalPyxaddr(0x106, {kLpt, 1, 2, 1, "LPT_USB123456:"}, kJunk);
  ZebBytes zeb;
  ASSERT_EQ(this->ToZebaddr(source, zeb), VANTOR_OK);
  // The same 14 characters that are refused on the way to a Pyxaddr are accepted here, since the
  // 22-byte field leaves 8 zero bytes after them.
  EXPECT_EQ(Hex(zeb), Hex(ExpectedLocalZebaddr(0x106, 2, "LPT_USB123456:")));
}

TYPED_TEST(AddressConversion, PyxaddrFamiliesOtherThanNetworkAndLocalAreRefused) {
  // 0x9708 and 0x9900 sit right next to accepted values, so a range check in place of exact
  // matches would fail here.
  for (uint16_t family : {0x0000, 0x0001, 0x0200, 0x0797, 0x9708, 0x9900, 0xFFFF}) {
    SCOPED_TRACE(testing::Message() << "family 0x" << std::hex << family);
    ZebBytes zeb;
    EXPECT_EQ(this->ToZebaddr(LocalPyxaddr(0x106, {family, 1, 1, 1, "LPT1:"}, kJunk), zeb), VANTOR_ERROR);
    EXPECT_EQ(Hex(zeb), Hex(Filled<kZebaddrSize>(0)));
  }
}

TYPED_TEST(AddressConversion, LocalRoundTripKeepsNameAndLowByteOfThePort) {
  PyxBytes pyx;
  ASSERT_EQ(this->ToPyxaddr(LocalZebaddr(0x111, 0xAB12, "LPT1:"), pyx), VANTOR_OK);
  EXPECT_EQ(pyx[kPyxAddr + kPyxPortLow], 0x12);
  ZebBytes back;
  ASSERT_EQ(this->ToZebaddr(pyx, back), VANTOR_OK);
  // The high byte 0xAB does not survive the trip, and the second slot, junk in the source, comes
  // back as a copy of the first.
  EXPECT_EQ(Hex(back), Hex(ExpectedLocalZebaddr(0x111, 0x0012, "LPT1:")));
}

TYPED_TEST(AddressConversion, NullRecordsAreRefusedWithoutWriting) {
  Guarded<Zebaddr> zeb(LocalZebaddr(0x106, 1, "LPT1:"));
  Guarded<Pyxaddr> pyx(kDirty);
  const ZebBytes zebBefore = zeb.Content();
  const PyxBytes pyxBefore = pyx.Content();
  EXPECT_EQ(TypeParam::ZebaddrToPyxaddr(nullptr, pyx.Get()), VANTOR_ERROR);
  EXPECT_EQ(TypeParam::ZebaddrToPyxaddr(zeb.Get(), nullptr), VANTOR_ERROR);
  EXPECT_EQ(TypeParam::ZebaddrToPyxaddr(nullptr, nullptr), VANTOR_ERROR);
  EXPECT_EQ(TypeParam::PyxaddrToZebaddr(nullptr, zeb.Get()), VANTOR_ERROR);
  EXPECT_EQ(TypeParam::PyxaddrToZebaddr(pyx.Get(), nullptr), VANTOR_ERROR);
  EXPECT_EQ(TypeParam::PyxaddrToZebaddr(nullptr, nullptr), VANTOR_ERROR);
  EXPECT_EQ(Hex(zeb.Content()), Hex(zebBefore));
  EXPECT_EQ(Hex(pyx.Content()), Hex(pyxBefore));
}

TYPED_TEST(AddressConversion, ConversionInPlaceReadsTheWholeSourceFirst) {
  // A caller may convert within one buffer; the result must equal a
  // conversion into a separate record.
  const ZebBytes local = LocalZebaddr(0x10E, 0x0102, "LPT3:");
  // Sized and aligned for the Zebaddr, the larger record with 54 bytes against 34, so that it can
  // hold either.
  alignas(Zebaddr) uint8_t buffer[kZebaddrSize];
  memcpy(buffer, local.data(), kZebaddrSize);
  // The layouts overlap: the Pyxaddr protocol class occupies bytes 6 and 7, where the Zebaddr name
  // begins. Writing it, or clearing the destination, before reading the name would corrupt the
  // result.
  ASSERT_EQ(
      TypeParam::ZebaddrToPyxaddr(reinterpret_cast<Zebaddr*>(buffer), reinterpret_cast<Pyxaddr*>(buffer)),
      VANTOR_OK);
  PyxBytes pyx;
  memcpy(pyx.data(), buffer, kPyxaddrSize);
  EXPECT_EQ(Hex(pyx), Hex(ExpectedLocalPyxaddr(0x10E, 3, 0x02, 2, "LPT3:")));

  ASSERT_EQ(
      TypeParam::PyxaddrToZebaddr(reinterpret_cast<Pyxaddr*>(buffer), reinterpret_cast<Zebaddr*>(buffer)),
      VANTOR_OK);
  ZebBytes zeb;
  memcpy(zeb.data(), buffer, kZebaddrSize);
  // Comparing all 54 bytes also proves that nothing of the earlier contents beyond the 34-byte
  // Pyxaddr remains.
  EXPECT_EQ(Hex(zeb), Hex(ExpectedLocalZebaddr(0x10E, 0x0002, "LPT3:")));
}

TYPED_TEST(AddressConversion, GetAddrIdReadsTheFirstSlotFamily) {
  EXPECT_EQ(TypeParam::GetAddrId(nullptr), 0);
  const ZebBytes inet = NetworkZebaddr(17, 2);
  // One function serves both record types because the first slot starts at byte 2 in each.
  EXPECT_EQ(TypeParam::GetAddrId(inet.data()), 2);
  const ZebBytes lpt = LocalZebaddr(0x106, 1, "LPT1:");
  EXPECT_EQ(TypeParam::GetAddrId(lpt.data()), 0x9707);
  const PyxBytes usb = LocalPyxaddr(0x106, {0x9901, 1, 0, 1, "USB001"}, 0);
  EXPECT_EQ(TypeParam::GetAddrId(usb.data()), 0x9901);
  // A record at an odd address is read just the same.
  uint8_t unaligned[1 + kZebaddrSize];
  memcpy(unaligned + 1, lpt.data(), kZebaddrSize);
  EXPECT_EQ(TypeParam::GetAddrId(unaligned + 1), 0x9707);
}

// ---- Internal helpers ------------------------------------------------------

TEST(ParsePortNumber, FirstRunOfDigitsModulo256) {
  struct Case {
    const char* name;
    size_t capacity;
    uint8_t expected;
  };
  // Parsing skips to the first digit and stops at the next non-digit, at a NUL or at the capacity.
  // "LPT12345" with capacity 4 exposes only "LPT1" and gives 1; with capacity 3 no digit is in
  // reach and the result is 0. The literal after \xB2 is split because a hex escape would
  // otherwise swallow the 5.
  const Case cases[] = {
      {nullptr, 22, 0},
      {"", 22, 0},
      {"LPT1:", 22, 1},
      {"USB001", 22, 1},
      {"LPT_USB", 22, 0},
      {"LPT300:", 22, 44},
      {"LPT256", 22, 0},
      {"LPT255", 22, 255},
      {"LPT1a9", 22, 1},
      {"0", 22, 0},
      {"x0007y", 22, 7},
      {"99999999999999999999", 22, 255},  // 10^20 - 1 = 255 modulo 256
      {"\xB9\xB2"
       "5",
       22, 5},             // bytes of 0x80 and above are no digits
      {"LPT12345", 4, 1},  // no NUL within the field: read no further
      {"LPT12345", 3, 0},
      {"LPT1\0"
       "9",
       22, 1},  // nothing after the NUL
      {"LPT\0"
       "9",
       22, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name == nullptr ? "(null)" : c.name);
    EXPECT_EQ(vantor::ParsePortNumber(c.name, c.capacity), c.expected);
  }
}

TEST(ParsePortNumber, NameFillingItsFieldIsNotReadBeyondIt) {
  // The exact size of the allocation, so that the sanitizers see an overread.
  std::vector<char> field = {'L', 'P', 'T', '1', '2'};
  EXPECT_EQ(vantor::ParsePortNumber(field.data(), field.size()), 12);
}

TEST(ProtocolClass, ClassOfEachLocalProtocolCode) {
  struct Case {
    uint16_t protocol;
    uint16_t expected;
  };
  // Codes must match exactly: 0x107 and 0x10F are neighbours of listed codes, and 0x0601 is 0x106
  // with its bytes swapped.
  const Case cases[] = {{0x106, 1}, {0x10E, 2},  {0x111, 1},  {0x107, 0}, {0x000, 0},
                        {0x10F, 0}, {0x0601, 0}, {0xFFFF, 0}, {17, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(vantor::ProtocolClass(c.protocol), c.expected) << "protocol 0x" << std::hex << c.protocol;
  }
}

}  // namespace
}  // namespace addressing_test
