#include "core/scoped_resource.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vantor {
namespace {

#if defined(_WIN32)
using ErrorCode = DWORD;
ErrorCode LastError() { return ::GetLastError(); }
void SetLastErrorTo(ErrorCode error) { ::SetLastError(error); }
#else
using ErrorCode = int;
ErrorCode LastError() { return errno; }
void SetLastErrorTo(ErrorCode error) { errno = error; }
#endif

constexpr ErrorCode kCreationError = 5;
constexpr ErrorCode kCloseError = 6;

// Records every close, and changes the last error as a system close may.
std::vector<int> Closed;

struct FakeTraits {
  using Value = int;
  static Value Invalid() { return -1; }
  static bool IsValid(Value value) { return value != -1; }
  static void Close(Value value) {
    Closed.push_back(value);
    SetLastErrorTo(kCloseError);
  }
};

using ScopedFake = ScopedResource<FakeTraits>;

class ScopedResourceTest : public ::testing::Test {
 protected:
  void SetUp() override { Closed.clear(); }
};

TEST_F(ScopedResourceTest, ResetClosesTheOldValueAndKeepsTheLastError) {
  ScopedFake owner(1);
  SetLastErrorTo(kCreationError);  // as a failed creation leaves it
  owner.Reset(FakeTraits::Invalid());
  EXPECT_EQ(LastError(), kCreationError);
  EXPECT_EQ(Closed, std::vector<int>{1});
  EXPECT_FALSE(owner.IsValid());

  SetLastErrorTo(kCreationError);
  owner.Reset(2);
  EXPECT_EQ(LastError(), kCreationError) << "nothing was closed, nothing changed";
  EXPECT_EQ(owner.Get(), 2);
}

TEST_F(ScopedResourceTest, ReleaseHandsTheValueOverWithoutClosingIt) {
  {
    ScopedFake owner(3);
    EXPECT_EQ(owner.Release(), 3);
    EXPECT_FALSE(owner.IsValid());
  }
  EXPECT_TRUE(Closed.empty());
}

TEST_F(ScopedResourceTest, EachValueIsClosedOnceWhateverItsMoves) {
  {
    ScopedFake first(4);
    ScopedFake second(std::move(first));
    EXPECT_FALSE(first.IsValid());
    ScopedFake third(5);
    third = std::move(second);  // 5 is closed here
    EXPECT_EQ(Closed, std::vector<int>{5});
    EXPECT_EQ(third.Get(), 4);
  }
  EXPECT_EQ(Closed, (std::vector<int>{5, 4}));
}

}  // namespace
}  // namespace vantor
