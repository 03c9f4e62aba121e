/*
 * Checks that GuardExport hands back a body's result, swaps anything thrown for the failure value
 * passed first, and lets no exception out; the form without a failure value just runs the body.
 */
#include "core/export_guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace vantor {
namespace {

TEST(ExportGuard, GivesTheBodysResultOrTheFailureWhateverItThrows) {
  EXPECT_EQ(GuardExport(-1, [] { return 7; }), 7);
  EXPECT_EQ(GuardExport(-1, []() -> int { throw std::bad_alloc(); }), -1);
  EXPECT_EQ(GuardExport(-1, []() -> int { throw std::runtime_error("engine"); }), -1);
  EXPECT_EQ(GuardExport(-1, []() -> int { throw 3; }), -1);
  // The failure is returned as given, also when it equals a success value.
  EXPECT_EQ(GuardExport(0u, []() -> unsigned { throw std::string("text"); }), 0u);
  const auto throwing = []() -> int { throw std::bad_alloc(); };
  // noexcept does not evaluate its operand, so the throwing body is not run here; the compiler
  // looks only at the guard's declaration.
  static_assert(noexcept(GuardExport(0, throwing)), "the guard itself never throws");
}

TEST(ExportGuard, VoidFormRunsTheBodyAndStopsWhatItThrows) {
  int steps = 0;
  GuardExport([&] { ++steps; });
  GuardExport([&] {
    ++steps;
    throw std::bad_alloc();
  });
  EXPECT_EQ(steps, 2);
  const auto throwing = [] { throw std::bad_alloc(); };
  static_assert(noexcept(GuardExport(throwing)), "the guard itself never throws");
}

}  // namespace
}  // namespace vantor
