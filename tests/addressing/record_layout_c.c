/* The address records as a C compiler lays them out: the public header must
 * compile as C and give C callers the same bytes as C++ ones. */
#include "exports/vantor.h"

#include "tests/addressing/record_layout_c.h"

/* Records the sizes and field offsets that the C compiler gives the address records, each paired
   with a label, for a C++ test to read through the C-linkage declarations in the header. The
   labels are the lookup keys there, so they must match the test's table letter for letter. Nested
   offsets count from the start of the record, not of the slot. */
const struct CRecordLayout kCRecordLayouts[] = {
    {"sizeof Zebaddr", sizeof(Zebaddr)},
    {"Zebaddr.addr", offsetof(Zebaddr, addr)},
    {"Zebaddr.addr2", offsetof(Zebaddr, addr2)},
    {"Zebaddr.addr.local.port", offsetof(Zebaddr, addr.local.port)},
    {"Zebaddr.addr.local.portName", offsetof(Zebaddr, addr.local.portName)},
    {"Zebaddr.addr.inet.port", offsetof(Zebaddr, addr.inet.port)},
    {"Zebaddr.addr.ipx.socketNumber", offsetof(Zebaddr, addr.ipx.socketNumber)},
    {"sizeof Pyxaddr", sizeof(Pyxaddr)},
    {"Pyxaddr.addr", offsetof(Pyxaddr, addr)},
    {"Pyxaddr.addr2", offsetof(Pyxaddr, addr2)},
    {"Pyxaddr.addr.localPort.portNumber", offsetof(Pyxaddr, addr.localPort.portNumber)},
    {"Pyxaddr.addr.localPort.portLow", offsetof(Pyxaddr, addr.localPort.portLow)},
    {"Pyxaddr.addr.localPort.protocolClass", offsetof(Pyxaddr, addr.localPort.protocolClass)},
    {"Pyxaddr.addr2.localName.portName", offsetof(Pyxaddr, addr2.localName.portName)},
    {"sizeof NetServiceInfo", sizeof(NetServiceInfo)},
    {"NetServiceInfo.family", offsetof(NetServiceInfo, family)},
    {"NetServiceInfo.serviceName", offsetof(NetServiceInfo, serviceName)},
    {"NetServiceInfo.protocolName", offsetof(NetServiceInfo, protocolName)},
};
/* Computed here because the header declares the array without a length, so its users cannot apply
   sizeof to it. */
const size_t kCRecordLayoutCount = sizeof kCRecordLayouts / sizeof kCRecordLayouts[0];
