// The service table on any socket type, service number and record bytes.
// The destination is a heap block of its own; the result and every byte of
// it must be what the table gives, the second slot never changes, and a
// refusal leaves the unchanged copy of the source. In place gives the same.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_require.h"

#include <memory>

#include "addressing/service_address.h"

namespace {

struct Cell {
  bool accepted;
  uint16_t protocol;
  uint16_t port;  // host order
};

// The table written out independently of the code under test.
Cell Expected(uint16_t socketType, uint16_t service, const Zebaddr& source) {
  const bool datagram = socketType == 2;
  const Cell refused = {false, 0, 0};
  switch (source.addr.family) {
    case 0x9707:
      return {true, source.protocol, 0};
    case 2:
      switch (service) {
        case 1:
          return datagram ? Cell{true, 17, 161} : refused;
        case 2:
          return datagram ? Cell{true, 17, 162} : refused;
        case 11:
          return {true, static_cast<uint16_t>(datagram ? 17 : 6), 47545};
        case 12:
          return {true, static_cast<uint16_t>(datagram ? 17 : 6), 0};
        default:
          return refused;
      }
    case 6:
      if (!datagram) return refused;
      switch (service) {
        case 1:
          return {true, 1000, 0x900F};
        case 2:
          return {true, 1000, 0x9010};
        case 11:
          return {true, 1000, 0xB9B9};
        case 12:
          return {true, 1000, 0};
        default:
          return refused;
      }
    default:
      return refused;
  }
}

// Slot offset of the port or socket number that the family's cell writes.
size_t PortOffset(uint16_t family) { return family == 6 ? 12 : 2; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 4;
  if (size < kHeader) return 0;
  const uint16_t socketType = static_cast<uint16_t>(data[0] | data[1] << 8);
  const uint16_t service = static_cast<uint16_t>(data[2] | data[3] << 8);
  Zebaddr source;
  memset(&source, 0, sizeof source);
  memcpy(&source, data + kHeader, size - kHeader < sizeof source ? size - kHeader : sizeof source);
  const Zebaddr before = source;

  auto out = std::make_unique<Zebaddr>();
  memset(out.get(), 0xA5, sizeof *out);
  const VantorResult result = vantor::MakeAddrByService(socketType, service, &source, out.get());
  FUZZ_REQUIRE(memcmp(&before, &source, sizeof source) == 0);

  Zebaddr inPlace = source;
  FUZZ_REQUIRE(vantor::MakeAddrByService(socketType, service, &inPlace, &inPlace) == result);
  FUZZ_REQUIRE(memcmp(&inPlace, out.get(), sizeof inPlace) == 0);

  const Cell cell = Expected(socketType, service, source);
  FUZZ_REQUIRE(result == (cell.accepted ? VANTOR_OK : VANTOR_ERROR));
  Zebaddr expected = source;
  if (cell.accepted) {
    expected.protocol = cell.protocol;
    const uint8_t port[2] = {static_cast<uint8_t>(cell.port >> 8), static_cast<uint8_t>(cell.port & 0xFF)};
    memcpy(expected.addr.bytes + PortOffset(source.addr.family), port, sizeof port);
  }
  FUZZ_REQUIRE(memcmp(&expected, out.get(), sizeof expected) == 0);
  FUZZ_REQUIRE(memcmp(&out->addr2, &source.addr2, sizeof source.addr2) == 0);
  FUZZ_REQUIRE(vantor::MakeAddrByService(socketType, service, nullptr, out.get()) == VANTOR_ERROR);
  FUZZ_REQUIRE(memcmp(&expected, out.get(), sizeof expected) == 0);
  return 0;
}
