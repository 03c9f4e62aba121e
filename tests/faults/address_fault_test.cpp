// Address records whose names lack their NUL, placed so that their last byte
// is the last readable byte before a page the process may not touch: a
// conversion that reads or writes one byte past a record faults. Through the
// exports, as a caller's records reach the library.
#include <windows.h>

#include <string.h>

#include <gtest/gtest.h>

#include "exports/vantor.h"

namespace {

constexpr size_t kPage = 4096;

// Two pages, the second inaccessible; At<T>() is a record ending at the
// boundary.
class GuardedPages {
 public:
  GuardedPages() {
    base_ =
        static_cast<uint8_t*>(::VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    ok_ = base_ != nullptr && ::VirtualProtect(base_ + kPage, kPage, PAGE_NOACCESS, &old);
  }
  ~GuardedPages() {
    if (base_ != nullptr) ::VirtualFree(base_, 0, MEM_RELEASE);
  }
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;
  bool Ok() const { return ok_; }
  template <typename T>
  T* At() const {
    return reinterpret_cast<T*>(base_ + kPage - sizeof(T));
  }
  // A record in the first page's middle, far from the guarded one.
  template <typename T>
  T* Middle() const {
    return reinterpret_cast<T*>(base_ + kPage / 2);
  }

 private:
  uint8_t* base_ = nullptr;
  bool ok_ = false;
};

TEST(AddressRecordFaults, ZebaddrNameWithoutNulIsReadNoFurtherThanItsField) {
  GuardedPages pages;
  ASSERT_TRUE(pages.Ok());
  struct Case {
    const char* what;
    size_t nameLength;  // bytes of name before a NUL; the field's size means none
    VantorResult expected;
  };
  const Case cases[] = {
      {"name filling all 22 bytes", ZEBADDR_PORT_NAME_SIZE, VANTOR_ERROR},
      {"name of 14 characters", PYXADDR_PORT_NAME_SIZE, VANTOR_ERROR},
      {"name of 13 characters", PYXADDR_PORT_NAME_SIZE - 1, VANTOR_OK},
  };
  for (const Case& c : cases) {
    // The name is the last field of the first slot; the second slot follows,
    // so put the record's first slot against the guard by hand.
    Zebaddr* source = pages.At<Zebaddr>();
    memset(source, 'A', sizeof *source);
    source->protocol = 0x106;
    source->addr.local.family = ZEB_FAMILY_LPT;
    source->addr.local.port = 0x0101;
    memcpy(source->addr.local.portName, "LPT7", 4);
    if (c.nameLength < ZEBADDR_PORT_NAME_SIZE) source->addr.local.portName[c.nameLength] = '\0';
    Pyxaddr* destination = pages.At<Pyxaddr>() - 8;  // apart from the source
    memset(destination, 0x5A, sizeof *destination);
    EXPECT_EQ(VantorZebaddrToPyxaddr(source, destination), c.expected) << c.what;
    if (c.expected == VANTOR_OK) {
      EXPECT_EQ(destination->addr2.localName.portName[PYXADDR_PORT_NAME_SIZE - 1], '\0') << c.what;
      EXPECT_EQ(destination->addr.localPort.portNumber, 7) << c.what;
    } else {
      for (size_t i = 0; i < sizeof *destination; ++i) {
        ASSERT_EQ(reinterpret_cast<const uint8_t*>(destination)[i], 0) << c.what << " byte " << i;
      }
    }
  }
}

TEST(AddressRecordFaults, PyxaddrNameWithoutNulComesBackTerminated) {
  GuardedPages sourcePages, destinationPages;
  ASSERT_TRUE(sourcePages.Ok() && destinationPages.Ok());
  Pyxaddr* source = sourcePages.At<Pyxaddr>();
  memset(source, 'B', sizeof *source);  // no NUL anywhere, up to the guard
  source->addr.localPort.family = ZEB_FAMILY_USB;
  Zebaddr* destination = destinationPages.At<Zebaddr>();
  ASSERT_EQ(VantorPyxaddrToZebaddr(source, destination), VANTOR_OK);
  EXPECT_EQ(
      memcmp(destination->addr.local.portName, source->addr2.localName.portName, PYXADDR_PORT_NAME_SIZE), 0);
  EXPECT_EQ(destination->addr.local.portName[PYXADDR_PORT_NAME_SIZE], '\0');
  EXPECT_EQ(memcmp(&destination->addr, &destination->addr2, sizeof destination->addr), 0);
}

TEST(AddressRecordFaults, ServiceAndFamilyReadsStayInsideTheRecord) {
  GuardedPages pages;
  ASSERT_TRUE(pages.Ok());
  Zebaddr* record = pages.At<Zebaddr>();
  memset(record, 0xEE, sizeof *record);
  record->addr.family = ZEB_FAMILY_INET;
  EXPECT_EQ(VantorMakeAddrByService(ZEB_SOCKET_DATAGRAM, ZEB_SERVICE_SNMP, record, record), VANTOR_OK);
  EXPECT_EQ(record->protocol, ZEB_PROTOCOL_UDP);
  EXPECT_EQ(VantorGetAddrID(record), ZEB_FAMILY_INET);
  EXPECT_EQ(VantorGetAddrID(pages.At<uint8_t[4]>()), 0xEEEE) << "the family is bytes 2 and 3";
}

}  // namespace
