// The address functions as the typed tests call them: the platform-neutral
// library everywhere, and on Windows also the DLL's exports, so that one table
// of cases checks both.
#pragma once

#include <stdint.h>

#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "addressing/address_conversion.h"
#include "addressing/service_address.h"
#include "exports/vantor.h"

namespace addressing_test {

// Gives the typed tests one set of static functions to call as TypeParam::Name, whichever
// implementation stands behind it. Each wrapper only forwards its arguments and result, so a
// difference between two runs of a test comes from the implementation. Apis lists the types to run
// and ApiNames labels them in the test output.
struct PortableApi {
  static uint16_t GetAddrId(const void* record) { return vantor::GetAddrId(record); }
  static VantorResult ZebaddrToPyxaddr(const Zebaddr* source, Pyxaddr* destination) {
    return vantor::ZebaddrToPyxaddr(source, destination);
  }
  static VantorResult PyxaddrToZebaddr(const Pyxaddr* source, Zebaddr* destination) {
    return vantor::PyxaddrToZebaddr(source, destination);
  }
  static VantorResult MakeAddrByService(uint16_t socketType, uint16_t service, const Zebaddr* source,
                                        Zebaddr* destination) {
    return vantor::MakeAddrByService(socketType, service, source, destination);
  }
};

#if defined(_WIN32)
// Must offer the same names and signatures as PortableApi, since each typed test is compiled
// against both on Windows.
struct ExportedApi {
  static uint16_t GetAddrId(const void* record) { return VantorGetAddrID(record); }
  static VantorResult ZebaddrToPyxaddr(const Zebaddr* source, Pyxaddr* destination) {
    return VantorZebaddrToPyxaddr(source, destination);
  }
  static VantorResult PyxaddrToZebaddr(const Pyxaddr* source, Zebaddr* destination) {
    return VantorPyxaddrToZebaddr(source, destination);
  }
  static VantorResult MakeAddrByService(uint16_t socketType, uint16_t service, const Zebaddr* source,
                                        Zebaddr* destination) {
    return VantorMakeAddrByService(socketType, service, source, destination);
  }
};
using Apis = ::testing::Types<PortableApi, ExportedApi>;
#else
using Apis = ::testing::Types<PortableApi>;
#endif

struct ApiNames {
  template <typename Api>
  static std::string GetName(int) {
    // Every type other than PortableApi is labelled "Export", so a third entry in Apis would need
    // its own branch to be told apart.
    return std::is_same<Api, PortableApi>::value ? "Library" : "Export";
  }
};

}  // namespace addressing_test
