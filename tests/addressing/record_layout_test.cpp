// The address records compiled as C have the published sizes and offsets.
#include <stddef.h>

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/addressing/record_layout_c.h"

namespace {

// Compares the table compiled as C with the expected sizes and offsets, keyed by label.
TEST(RecordLayout, CCallersSeeThePublishedBytes) {
  // Offsets are from the start of the record: the Zebaddr port name is at 2 for the slot plus 4
  // within it, 6.
  const std::map<std::string, size_t> published = {
      {"sizeof Zebaddr", 54},
      {"Zebaddr.addr", 2},
      {"Zebaddr.addr2", 28},
      {"Zebaddr.addr.local.port", 4},
      {"Zebaddr.addr.local.portName", 6},
      {"Zebaddr.addr.inet.port", 4},
      {"Zebaddr.addr.ipx.socketNumber", 14},
      {"sizeof Pyxaddr", 34},
      {"Pyxaddr.addr", 2},
      {"Pyxaddr.addr2", 18},
      {"Pyxaddr.addr.localPort.portNumber", 4},
      {"Pyxaddr.addr.localPort.portLow", 5},
      {"Pyxaddr.addr.localPort.protocolClass", 6},
      {"Pyxaddr.addr2.localName.portName", 20},
      {"sizeof NetServiceInfo", 134},
      {"NetServiceInfo.family", 2},
      {"NetServiceInfo.serviceName", 6},
      {"NetServiceInfo.protocolName", 70},
  };
  // Keying by label makes the order of the C table irrelevant; a repeated label would keep only
  // its last value.
  std::map<std::string, size_t> compiled;
  for (size_t i = 0; i < kCRecordLayoutCount; ++i)
    compiled[kCRecordLayouts[i].what] = kCRecordLayouts[i].value;
  // Whole-map equality also fails on a label present on one side only, so both tables must be
  // extended together.
  EXPECT_EQ(compiled, published);
}

}  // namespace
