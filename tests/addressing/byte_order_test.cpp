// The byte-order exports: on the little-endian host each H2N reverses the
// bytes of its argument and each N2H undoes its twin.
#include <windows.h>

#include <stdint.h>

#include <gtest/gtest.h>

#include "exports/vantor.h"

namespace {

TEST(ByteOrder, WordFunctionsSwapTheTwoBytes) {
  struct Case {
    uint16_t host;
    uint16_t network;
  };
  const Case cases[] = {
      {0x0000, 0x0000}, {0x1234, 0x3412}, {0x00A1, 0xA100}, {0xB9B9, 0xB9B9}, {0xFF00, 0x00FF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(VantorChgWordH2N(c.host), c.network);
    EXPECT_EQ(VantorChgWordN2H(c.network), c.host);
    EXPECT_EQ(VantorChgWordN2H(VantorChgWordH2N(c.host)), c.host);
  }
}

TEST(ByteOrder, DWordFunctionsReverseTheFourBytes) {
  struct Case {
    uint32_t host;
    uint32_t network;
  };
  const Case cases[] = {{0x00000000, 0x00000000},
                        {0x12345678, 0x78563412},
                        {0x7F000001, 0x0100007F},
                        {0xFF000000, 0x000000FF},
                        {0x80000001, 0x01000080}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(VantorChgDWordH2N(c.host), c.network);
    EXPECT_EQ(VantorChgDWordN2H(c.network), c.host);
    EXPECT_EQ(VantorChgDWordN2H(VantorChgDWordH2N(c.host)), c.host);
  }
}

// A 16-bit argument takes a 32-bit slot of which only the low half counts.
TEST(ByteOrder, WordFunctionsIgnoreTheHighHalfOfTheirSlot) {
  using WideCall = uint16_t(WINAPI*)(uint32_t);
  HMODULE module = ::GetModuleHandleA("Vantor.dll");
  ASSERT_NE(module, nullptr);
  for (const char* name : {"VantorChgWordH2N", "VantorChgWordN2H"}) {
    SCOPED_TRACE(name);
    auto call = reinterpret_cast<WideCall>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call(0xABCD1234u), 0x3412);
    EXPECT_EQ(call(0xFFFF0000u), 0x0000);
  }
}

}  // namespace
