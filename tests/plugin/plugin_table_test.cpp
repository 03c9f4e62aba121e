// The start-up and shut-down steps of the plug-in table, called directly:
// this program has the table and the load exports built in.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "exports/vantor.h"
#include "plugin/plugin_table.h"
#include "tests/plugin/plugin_files.h"

namespace {

using plugin_test::Fixture;
using plugin_test::IsLoaded;
using plugin_test::Load;
using plugin_test::Place;
using plugin_test::PlugInFiles;
using plugin_test::RecordFor;
using vantor::kPlugInHandleFirst;
using vantor::kPlugInHandleLast;
using vantor::kPlugInHandleNone;

// Emptying clears the slots without giving back the references behind them, so the handles go
// stale while the modules stay loaded.
TEST(PlugInTableSteps, EmptyingForgetsEverySlotButUnloadsNothing) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string a = files.Copy(Fixture::kOneExport, "a.kqz");
  const std::string b = files.Copy(Fixture::kTwoExports, "b.kqz");
  ASSERT_EQ(Load(a), 1u);
  ASSERT_EQ(Load(b), 2u);
  vantor::EmptyPlugInTable();
  EXPECT_TRUE(IsLoaded(a));
  EXPECT_TRUE(IsLoaded(b));
  EXPECT_EQ(VantorFreePlugIn(1), VANTOR_ERROR);
  EXPECT_EQ(VantorFreePlugIn(2), VANTOR_ERROR);
  // b is still loaded, so this adds a second reference, of which the next sweep gives back only
  // one.
  EXPECT_EQ(Load(b), kPlugInHandleFirst);
  vantor::FreeHeldPlugIns();
  EXPECT_TRUE(IsLoaded(b)) << "the reference the table forgot is still held";
  ::FreeLibrary(::GetModuleHandleA(a.c_str()));
  ::FreeLibrary(::GetModuleHandleA(b.c_str()));
  EXPECT_FALSE(IsLoaded(a));
  EXPECT_FALSE(IsLoaded(b));
}

TEST(PlugInTableSteps, FreeingUnloadsEveryHeldModuleAndFreesItsSlot) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string a = files.Copy(Fixture::kOneExport, "a.kqz");
  const std::string b = files.Copy(Fixture::kTwoExports, "b.kqz");
  const std::string c = files.Copy(Fixture::kOneExport, "c.kqz");
  ASSERT_EQ(Load(a), 1u);
  ASSERT_EQ(Load(b), 2u);
  ASSERT_EQ(Load(c), 3u);
  // A second load of b takes a slot of its own, so b now holds two references, under handles 2 and
  // 4.
  ASSERT_EQ(Load(b), 4u);
  ASSERT_EQ(VantorFreePlugIn(3), VANTOR_OK);  // a gap in the table
  ASSERT_FALSE(IsLoaded(c));

  // The sweep has to go past the empty slot 3: stopping there would leave the reference in slot 4
  // and keep b loaded.
  vantor::FreeHeldPlugIns();
  EXPECT_FALSE(IsLoaded(a));
  EXPECT_FALSE(IsLoaded(b));
  for (uint32_t handle : {1u, 2u, 3u, 4u}) EXPECT_EQ(VantorFreePlugIn(handle), VANTOR_ERROR) << handle;
  EXPECT_EQ(Load(c), kPlugInHandleFirst);
  vantor::FreeHeldPlugIns();
  EXPECT_FALSE(IsLoaded(c));
}

TEST(PlugInTableSteps, FreeingLeavesAModuleLoadedOutsideTheFullTable) {
  PlugInFiles files(Place::kTemporaryDirectory);
  const std::string path = files.Copy(Fixture::kOneExport, "many.kqz");
  for (uint32_t expected = kPlugInHandleFirst; expected <= kPlugInHandleLast; ++expected) {
    ASSERT_EQ(Load(path), expected);
  }
  // This 256th load gets no handle yet leaves its reference on the module, so one outlives the
  // table's 255 and the test frees it by hand.
  EXPECT_EQ(Load(path), kPlugInHandleNone);
  vantor::FreeHeldPlugIns();
  HMODULE outside = ::GetModuleHandleA(path.c_str());
  ASSERT_NE(outside, nullptr) << "shut-down does not unload what the table never held";
  ::FreeLibrary(outside);
  EXPECT_FALSE(IsLoaded(path)) << "the table held exactly its 255 references";
}

TEST(PlugInTableSteps, ReleaseGivesTheModuleOnceAndRefusesNumbersOutsideTheTable) {
  // GetModuleHandleA adds no reference, so the test owes no FreeLibrary for the program's own
  // module.
  HMODULE self = ::GetModuleHandleA(nullptr);
  ASSERT_EQ(vantor::ClaimPlugInSlot(self), kPlugInHandleFirst);
  // Slot 2 is inside the table but unclaimed; 0, 256 and the largest 32-bit number lie outside it.
  for (uint32_t handle : {0u, 2u, 256u, 0xFFFFFFFFu}) {
    EXPECT_EQ(vantor::ReleasePlugInSlot(handle), nullptr) << handle;
  }
  EXPECT_EQ(vantor::ReleasePlugInSlot(kPlugInHandleFirst), self);
  // The first release cleared the slot, so a repeated one cannot hand out the module for a second
  // freeing.
  EXPECT_EQ(vantor::ReleasePlugInSlot(kPlugInHandleFirst), nullptr);
}

}  // namespace
