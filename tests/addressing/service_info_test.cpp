// Filling a NetServiceInfo from a service-database entry: the names cut to
// their fields, the family from the protocol name, the fields left alone.
#include "addressing/service_info.h"

#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/addressing/record_bytes.h"

namespace addressing_test {
namespace {

// Checks how a service entry is turned into a record by comparing the whole record, byte for byte,
// with an image built by hand. Each image starts as kDirty bytes and gets just the fields that
// should be written, so a missing write and an unwanted one both show up as a difference. The
// first tests call the fill step directly through Fill; the later ones go through the public
// function with FakeLookup in place of the system's database. FakeLookup talks to the tests
// through static members, which SetUp resets before each test.
constexpr size_t kNameField = 64;
// Not zero, so an untouched byte differs from a written terminator and from a written family of 0.
constexpr uint8_t kDirty = 0xCC;

// A text with its NUL written into a copy of `bytes` at `offset`.
void PutTerminated(InfoBytes& bytes, size_t offset, const std::string& text) {
  // Only the text and one NUL are changed: "snmp" alters five bytes, and the rest of the 64-byte
  // field stays kDirty. An expectation built this way therefore also demands that the fill does
  // not pad a name with zeros.
  PutText(bytes, offset, text);
  bytes.at(offset + text.size()) = 0;
}

InfoBytes Fill(const vantor::ServiceEntry& entry, bool* guardsIntact) {
  Guarded<NetServiceInfo> info(kDirty);
  vantor::FillNetServiceInfo(entry, *info.Get());
  *guardsIntact = info.GuardsIntact();
  return info.Content();
}

TEST(FillNetServiceInfo, FamilyIsInternetOnlyForTheFourExactSpellings) {
  struct Case {
    const char* protocol;
    uint16_t family;
  };
  // The rejected names cover the near misses: mixed case, a shorter prefix ("ud"), a trailing
  // blank and an extra letter ("udpx"). A comparison that ignored case or looked only at the first
  // three characters would give some of them family 2.
  const Case cases[] = {{"udp", 2}, {"UDP", 2},  {"tcp", 2}, {"TCP", 2}, {"Udp", 0}, {"tCP", 0},
                        {"ddp", 0}, {"udp ", 0}, {"ud", 0},  {"", 0},    {"udpx", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    bool intact = false;
    const InfoBytes bytes = Fill({"snmp", c.protocol, 0xA100}, &intact);
    InfoBytes expected = Filled<kNetServiceInfoSize>(kDirty);
    PutLe16(expected, kInfoPort, 0xA100);  // copied unchanged: bytes 00 A1
    PutLe16(expected, kInfoFamily, c.family);
    PutTerminated(expected, kInfoServiceName, "snmp");
    PutTerminated(expected, kInfoProtocolName, c.protocol);
    EXPECT_EQ(Hex(bytes), Hex(expected));
    EXPECT_TRUE(intact);
  }
}

TEST(FillNetServiceInfo, NamesLongerThanTheirFieldsAreCutWithTheirTerminator) {
  // The first length, 63, just fits with its NUL; 64 is the first that loses a character, and 300
  // would run far beyond both fields if the copy were not limited.
  for (size_t length : {kNameField - 1, kNameField, kNameField + 1, size_t{300}}) {
    SCOPED_TRACE(length);
    const std::string service(length, 's');
    const std::string protocol(length, 'p');
    bool intact = false;
    const InfoBytes bytes = Fill({service.c_str(), protocol.c_str(), 0x1234}, &intact);
    // One place is reserved for the NUL, so all four lengths keep 63 characters: 63 as it is, and
    // 64, 65 and 300 cut down.
    const size_t kept = length < kNameField ? length : kNameField - 1;
    InfoBytes expected = Filled<kNetServiceInfoSize>(kDirty);
    PutLe16(expected, kInfoPort, 0x1234);
    PutLe16(expected, kInfoFamily, 0);
    PutTerminated(expected, kInfoServiceName, service.substr(0, kept));
    PutTerminated(expected, kInfoProtocolName, protocol.substr(0, kept));
    EXPECT_EQ(Hex(bytes), Hex(expected));
    EXPECT_TRUE(intact) << "nothing is written past the record";
  }
}

TEST(FillNetServiceInfo, CutProtocolNameIsComparedAsCut) {
  // "udp" followed by 70 more letters is no Internet protocol, cut or not.
  const std::string protocol = "udp" + std::string(70, 'x');
  bool intact = false;
  // The protocol name has 73 characters and is cut to "udp" and 60 letters x. That still differs
  // from "udp", so a match on the beginning alone would be wrong.
  const InfoBytes bytes = Fill({"snmp", protocol.c_str(), 1}, &intact);
  // Both family bytes were 0xCC before the call, so two zeros show that the family was written as
  // 0 and not skipped.
  EXPECT_EQ(bytes[kInfoFamily], 0);
  EXPECT_EQ(bytes[kInfoFamily + 1], 0);
  EXPECT_TRUE(intact);
}

TEST(FillNetServiceInfo, MissingNamesLeaveTheirFieldsAlone) {
  bool intact = false;
  // No protocol name: only the service name is written.
  InfoBytes bytes = Fill({"snmp", nullptr, 0xA100}, &intact);
  // Port and family depend on the protocol name: without one they stay dirty, although the entry
  // carries port 0xA100.
  InfoBytes expected = Filled<kNetServiceInfoSize>(kDirty);
  PutTerminated(expected, kInfoServiceName, "snmp");
  EXPECT_EQ(Hex(bytes), Hex(expected));
  EXPECT_TRUE(intact);

  // No official name: the rest is written as usual.
  bytes = Fill({nullptr, "udp", 0xA100}, &intact);
  expected = Filled<kNetServiceInfoSize>(kDirty);
  PutLe16(expected, kInfoPort, 0xA100);
  PutLe16(expected, kInfoFamily, 2);
  PutTerminated(expected, kInfoProtocolName, "udp");
  EXPECT_EQ(Hex(bytes), Hex(expected));
  EXPECT_TRUE(intact);

  // Neither: nothing at all.
  bytes = Fill({nullptr, nullptr, 0xA100}, &intact);
  // The port is left out here too, as there is no protocol name.
  EXPECT_EQ(Hex(bytes), Hex(Filled<kNetServiceInfoSize>(kDirty)));
}

// A stand-in for the system's service database: one entry, or none.
class GetNetServiceInfo : public ::testing::Test {
 protected:
  // Static, so that it can be passed as a plain function; what it records must then be static as
  // well. It keeps the pointers it was given rather than copies of the text, which lets a test
  // check that the very same pointers arrived.
  static bool FakeLookup(const char* serviceName, const char* protocolName, vantor::ServiceEntry& entry) {
    ++calls_;
    askedService_ = serviceName;
    askedProtocol_ = protocolName;
    // The caller's entry is not touched on failure.
    if (!found_) return false;
    entry = entry_;
    return true;
  }
  void SetUp() override {
    // Static members outlive the fixture object, so values from an earlier test would leak into
    // the next without this reset.
    calls_ = 0;
    askedService_ = nullptr;
    askedProtocol_ = nullptr;
    found_ = true;
    entry_ = {"snmp", "udp", 0xA100};
  }

  static int calls_;
  static const char* askedService_;
  static const char* askedProtocol_;
  static bool found_;
  static vantor::ServiceEntry entry_;
};
int GetNetServiceInfo::calls_ = 0;
const char* GetNetServiceInfo::askedService_ = nullptr;
const char* GetNetServiceInfo::askedProtocol_ = nullptr;
bool GetNetServiceInfo::found_ = true;
vantor::ServiceEntry GetNetServiceInfo::entry_ = {nullptr, nullptr, 0};

TEST_F(GetNetServiceInfo, NullRecordOrServiceNameIsAParameterErrorWithoutALookUp) {
  EXPECT_EQ(vantor::GetNetServiceInfo("snmp", "udp", nullptr, FakeLookup), VANTOR_ERROR_PARAM);
  Guarded<NetServiceInfo> info(kDirty);
  EXPECT_EQ(vantor::GetNetServiceInfo(nullptr, "udp", info.Get(), FakeLookup), VANTOR_ERROR_PARAM);
  EXPECT_EQ(calls_, 0);
  EXPECT_EQ(Hex(info.Content()), Hex(Filled<kNetServiceInfoSize>(kDirty)));
}

TEST_F(GetNetServiceInfo, FailedLookUpIsASystemErrorAndLeavesTheRecord) {
  found_ = false;
  Guarded<NetServiceInfo> info(kDirty);
  EXPECT_EQ(vantor::GetNetServiceInfo("nothing", "udp", info.Get(), FakeLookup), VANTOR_ERROR_SYSTEM);
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(Hex(info.Content()), Hex(Filled<kNetServiceInfoSize>(kDirty)));
  EXPECT_TRUE(info.GuardsIntact());
}

TEST_F(GetNetServiceInfo, NamesGoToTheLookUpUnchanged) {
  Guarded<NetServiceInfo> info(kDirty);
  const char service[] = "SNMP";
  const char protocol[] = "Udp";
  EXPECT_EQ(vantor::GetNetServiceInfo(service, protocol, info.Get(), FakeLookup), VANTOR_OK);
  EXPECT_EQ(askedService_, service);
  EXPECT_EQ(askedProtocol_, protocol);
  EXPECT_EQ(vantor::GetNetServiceInfo(service, nullptr, info.Get(), FakeLookup), VANTOR_OK);
  EXPECT_EQ(askedProtocol_, nullptr) << "a null protocol name asks for any protocol";
}

TEST_F(GetNetServiceInfo, EntryFillsTheRecord) {
  struct Case {
    const char* protocol;
    uint16_t family;
  };
  // An entry whose protocol name has only its first letter in capitals is no
  // Internet entry, yet its port is filled in.
  const Case cases[] = {{"udp", 2}, {"TCP", 2}, {"Udp", 0}, {"ddp", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    entry_ = {"snmp", c.protocol, 0xA100};
    Guarded<NetServiceInfo> info(kDirty);
    ASSERT_EQ(vantor::GetNetServiceInfo("snmp", c.protocol, info.Get(), FakeLookup), VANTOR_OK);
    InfoBytes expected = Filled<kNetServiceInfoSize>(kDirty);
    PutLe16(expected, kInfoPort, 0xA100);
    PutLe16(expected, kInfoFamily, c.family);
    PutTerminated(expected, kInfoServiceName, "snmp");
    PutTerminated(expected, kInfoProtocolName, c.protocol);
    EXPECT_EQ(Hex(info.Content()), Hex(expected));
    EXPECT_TRUE(info.GuardsIntact());
  }
}

TEST_F(GetNetServiceInfo, RecordAtAnOddAddressIsFilledAlike) {
  // Callers pack records in their own buffers; nothing may depend on alignment.
  alignas(NetServiceInfo) uint8_t buffer[1 + kNetServiceInfoSize + 1];
  memset(buffer, kDirty, sizeof buffer);
  // One byte past an aligned start; the first and last bytes of the buffer serve as guards.
  auto* info = reinterpret_cast<NetServiceInfo*>(buffer + 1);
  ASSERT_EQ(vantor::GetNetServiceInfo("snmp", "udp", info, FakeLookup), VANTOR_OK);
  InfoBytes bytes;
  // Copied out bytewise, so the check itself never reads a field through the misaligned pointer.
  memcpy(bytes.data(), buffer + 1, kNetServiceInfoSize);
  InfoBytes expected = Filled<kNetServiceInfoSize>(kDirty);
  PutLe16(expected, kInfoPort, 0xA100);
  PutLe16(expected, kInfoFamily, 2);
  PutTerminated(expected, kInfoServiceName, "snmp");
  PutTerminated(expected, kInfoProtocolName, "udp");
  EXPECT_EQ(Hex(bytes), Hex(expected));
  EXPECT_EQ(buffer[0], kDirty);
  EXPECT_EQ(buffer[1 + kNetServiceInfoSize], kDirty);
}

}  // namespace
}  // namespace addressing_test
