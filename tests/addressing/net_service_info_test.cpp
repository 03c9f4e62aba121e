// VantorGetNetServiceInfo against the system's service database. The host
// starts Windows Sockets; the library never does (see check_socket_imports.cmake).
// The record rules themselves are tested against a stand-in database in
// service_info_test.cpp.
#include <winsock2.h>

#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "tests/addressing/record_bytes.h"

namespace addressing_test {
namespace {

constexpr WORD kSocketsVersion = MAKEWORD(1, 1);
constexpr uint8_t kDirty = 0xCC;

// A host that has started Windows Sockets, as the look-up requires.
class NetServiceInfoLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(::WSAStartup(kSocketsVersion, &data), 0);
    started_ = true;
  }
  void TearDown() override {
    if (started_) ::WSACleanup();
  }

 private:
  bool started_ = false;
};

std::string TextAt(const InfoBytes& bytes, size_t offset) {
  return std::string(reinterpret_cast<const char*>(&bytes[offset]));
}

TEST_F(NetServiceInfoLookup, SnmpOverUdpGivesInternetFamilyAndThePortInNetworkOrder) {
  Guarded<NetServiceInfo> info(kDirty);
  ASSERT_EQ(VantorGetNetServiceInfo("snmp", "udp", info.Get()), VANTOR_OK);
  const InfoBytes bytes = info.Content();
  EXPECT_EQ(bytes[kInfoPort], 0x00);
  EXPECT_EQ(bytes[kInfoPort + 1], 0xA1);  // 161
  EXPECT_EQ(bytes[kInfoFamily], 2);
  EXPECT_EQ(bytes[kInfoFamily + 1], 0);
  EXPECT_EQ(bytes[4], kDirty) << "bytes 4 and 5 are never written";
  EXPECT_EQ(bytes[5], kDirty);
  EXPECT_EQ(TextAt(bytes, kInfoServiceName), "snmp");
  EXPECT_EQ(TextAt(bytes, kInfoProtocolName), "udp");
  EXPECT_TRUE(info.GuardsIntact());
}

TEST_F(NetServiceInfoLookup, NullRecordIsAParameterError) {
  EXPECT_EQ(VantorGetNetServiceInfo("snmp", "udp", nullptr), VANTOR_ERROR_PARAM);
}

TEST_F(NetServiceInfoLookup, NullServiceNameIsAParameterError) {
  Guarded<NetServiceInfo> info(kDirty);
  EXPECT_EQ(VantorGetNetServiceInfo(nullptr, "udp", info.Get()), VANTOR_ERROR_PARAM);
  EXPECT_EQ(Hex(info.Content()), Hex(Filled<kNetServiceInfoSize>(kDirty)));
}

TEST_F(NetServiceInfoLookup, UnknownServiceIsASystemErrorAndLeavesTheRecord) {
  for (const char* name : {"no-such-service-vantor", ""}) {
    SCOPED_TRACE(name);
    Guarded<NetServiceInfo> info(kDirty);
    EXPECT_EQ(VantorGetNetServiceInfo(name, "udp", info.Get()), VANTOR_ERROR_SYSTEM);
    EXPECT_EQ(Hex(info.Content()), Hex(Filled<kNetServiceInfoSize>(kDirty)));
    EXPECT_TRUE(info.GuardsIntact());
  }
}

TEST_F(NetServiceInfoLookup, FamilyFollowsTheProtocolNameTheDatabaseReports) {
  // A database may match "Udp" without regard to case and report the name as
  // asked or as stored; the family follows the exact name reported.
  for (const char* protocol : {"Udp", "uDP", "TCP", "udp"}) {
    SCOPED_TRACE(protocol);
    Guarded<NetServiceInfo> info(kDirty);
    if (VantorGetNetServiceInfo("snmp", protocol, info.Get()) != VANTOR_OK) continue;
    const InfoBytes bytes = info.Content();
    const std::string reported = TextAt(bytes, kInfoProtocolName);
    const bool exact = reported == "udp" || reported == "UDP" || reported == "tcp" || reported == "TCP";
    EXPECT_EQ(bytes[kInfoFamily], exact ? 2 : 0) << "reported protocol name " << reported;
    EXPECT_EQ(bytes[kInfoPort + 1], 0xA1);
  }
}

TEST_F(NetServiceInfoLookup, NullProtocolNameFindsAnyProtocol) {
  Guarded<NetServiceInfo> info(kDirty);
  ASSERT_EQ(VantorGetNetServiceInfo("snmp", nullptr, info.Get()), VANTOR_OK);
  const InfoBytes bytes = info.Content();
  EXPECT_EQ(TextAt(bytes, kInfoServiceName), "snmp");
  EXPECT_EQ(bytes[kInfoPort + 1], 0xA1);
  EXPECT_EQ(bytes[kInfoFamily], 2);
}

}  // namespace
}  // namespace addressing_test
