// The export table as a host sees it: every export resolves by ordinal and by
// name to one address, the DLL exports nothing else, and each function leaves
// the stack as its convention says: on x86 a standard-convention function
// removes exactly its own argument bytes, a cdecl one none; on x64, with its
// one convention, no function moves the stack pointer or loses a register it
// must keep.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

// stack_probe_x86.S or stack_probe_x64.S: calls `function` with `count` arguments and gives the bytes it
// removed from the stack.
extern "C" uintptr_t __cdecl ProbeStackCleanup(const void* function, const uintptr_t* args, uintptr_t count,
                                               uintptr_t* resultOut);

namespace {

// Decides who removes the arguments: a stdcall callee pops them itself, a cdecl callee leaves them
// to its caller.
enum class Convention { kStdcall, kCdecl };

// One row per exported name. `args` spells the arguments that make a call
// harmless: 'Z' is 0, 'P' a pointer to zeroed scratch memory.
struct ExportRow {
  uint16_t ordinal;
  const char* name;
  Convention convention;
  // One letter per 32-bit stack slot, so the string's length is the argument count. "ZZZZZZP" is
  // seven slots, 28 bytes for a stdcall function; "" means no arguments.
  const char* args;
};

constexpr Convention S = Convention::kStdcall;
constexpr Convention C = Convention::kCdecl;

const ExportRow kExports[] = {
    // Lifecycle and debug
    {390, "VantorAssert", S, "ZZZ"},
    {391, "VantorDebugTraceX", C, "ZZZ"},
    {392, "VantorDebugSetModuleID", S, "ZZZ"},
    {393, "VantorDebugSetModuleName", S, "ZZZ"},
    {394, "VantorGetDebugLevel", S, ""},
    {300, "VantorStartup", S, ""},
    {301, "VantorShutdown", S, ""},
    // @rows-lifecycle
    // Memory, locks, registry, system
    {310, "VantorMemAlloc", S, "ZZ"},
    {311, "VantorMemFree", S, "Z"},
    {312, "VantorMemReAlloc", S, "ZZ"},
    {410, "VantorIsBadWritePtr", C, "ZZ"},
    {340, "VantorCSCreate", S, "P"},
    {341, "VantorCSDelete", S, "Z"},
    {342, "VantorCSEnter", S, "Z"},
    {343, "VantorCSLeave", S, "Z"},
    {433, "VantorGetOsVersion", S, "PPP"},
    {434, "VantorGetRegValue", S, "ZZZZZZ"},
    {435, "VantorGetTickCount", S, ""},
    {436, "VantorSleep", S, "Z"},
    {450, "VantorRegOpenKey", S, "ZZZZP"},
    {451, "VantorRegQueryValue", S, "ZZZZZZ"},
    {452, "VantorRegCloseKey", S, "Z"},
    {330, "VantorThreadCreate", S, "PPZ"},
    {331, "VantorThreadDestroy", S, "Z"},
    {332, "VantorYieldToMain", S, "ZZZ"},
    {333, "VantorSendMessage", S, "ZZZZ"},
    {334, "VantorPostMessage", S, "ZZZZ"},
    {335, "VantorGetContext", S, "P"},
    {336, "VantorBindInstanceToContext", S, "ZZ"},
    {337, "VantorChangeContext", S, "ZZZZ"},
    {338, "VantorChangeContextByInstance", S, "ZZZZ"},
    {339, "VantorYield", S, "ZZZ"},
    {460, "VantorSendMessageTimeout", S, "ZZZZZZP"},
    // A null run refuses the call: nothing is queued.
    {500, "VantorChangeContextEx", S, "ZZZZ"},
    {501, "VantorChangeContextByInstanceEx", S, "ZZZZ"},
    {502, "VantorYieldToMainEx", S, "ZZZ"},
    {503, "VantorYieldEx", S, "ZZZ"},
    // @rows-context
    {321, "VantorTimerStart", S, "PZZZ"},
    {322, "VantorTimerStop", S, "Z"},
    // @rows-timer
    // Null names and defaults: nothing is read into or written to a file.
    // VantorInitializeProfile(0) really locates a profile, for this process only.
    {350, "VantorInitializeProfile", S, "Z"},
    {351, "VantorWriteProfileInt", S, "ZZZ"},
    {352, "VantorWriteProfileString", S, "ZZZ"},
    {353, "VantorGetProfileInt", S, "ZZZ"},
    {354, "VantorGetProfileString", S, "ZZZZZ"},
    {355, "VantorGetProfileIntEx", S, "ZZZZ"},
    {356, "VantorGetProfileStringEx", S, "ZZZZZZ"},
    {364, "VantorPrivateIntializeProfile", S, "ZZZ"},
    {365, "VantorGetPrivateProfileInt", S, "ZZZZ"},
    {366, "VantorGetPrivateProfileString", S, "ZZZZZZ"},
    {367, "VantorGetPrivateProfileIntCf", S, "ZZZZZ"},
    {368, "VantorGetPrivateProfileStringCf", S, "ZZZZZZZ"},
    {430, "VantorWritePrivateProfileString", S, "ZZZZ"},
    {431, "VantorWritePrivateProfileInt", S, "ZZZZ"},
    {440, "VantorGetPrivateProfileStruct", S, "ZZZZZ"},
    {441, "VantorWritePrivateProfileStruct", S, "ZZZZZ"},
    // @rows-profile
    // Plug-ins: a zeroed record continues no search, closes nothing and names
    // no file; handle 0 names no plug-in.
    {360, "VantorFindPlugIn", S, "P"},
    {361, "VantorFindPlugInClose", S, "P"},
    {362, "VantorLoadPlugIn", S, "PZZZ"},
    {363, "VantorFreePlugIn", S, "Z"},
    {370, "VantorFindPlugInEx", S, "PZ"},
    // @rows-plugin
    {420, "VantorMakeAddrByService", S, "ZZZZ"},
    {421, "VantorChgWordH2N", S, "Z"},
    {422, "VantorChgWordN2H", S, "Z"},
    {423, "VantorChgDWordH2N", S, "Z"},
    {424, "VantorChgDWordN2H", S, "Z"},
    {425, "VantorGetAddrID", S, "Z"},
    {427, "VantorZebaddrToPyxaddr", S, "ZZ"},
    {428, "VantorPyxaddrToZebaddr", S, "ZZ"},
    {461, "VantorGetNetServiceInfo", S, "ZZZ"},
    // @rows-addressing
};

// Size of the buffer behind one 'P' argument. The buffers lie end to end, so a function that
// writes more than this reaches the next argument's buffer.
constexpr size_t kScratchBytes = 64 * 1024;
// Must be at least the longest `args` string in the table, at present seven letters.
constexpr size_t kMaxArgs = 8;

class ExportTable : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ::LoadLibraryA("Vantor.dll");
    // A fatal failure here makes the framework skip the test body, so the directory readers never
    // start from a null base.
    ASSERT_NE(module_, nullptr) << "Vantor.dll did not load, error " << ::GetLastError();
  }
  void TearDown() override {
    // TearDown runs even after SetUp failed, hence the null check.
    if (module_ != nullptr) ::FreeLibrary(module_);
  }

  // Name to ordinal, read from the loaded module's export directory.
  std::map<std::string, uint16_t> ExportedNames() const {
    std::map<std::string, uint16_t> names;
    auto* base = reinterpret_cast<const uint8_t*>(module_);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    auto* nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
      names[reinterpret_cast<const char*>(base + nameRvas[i])] =
          static_cast<uint16_t>(exports->Base + ordinals[i]);
    }
    return names;
  }

  // Every ordinal that leads to a function, named or not.
  std::set<uint16_t> ExportedOrdinals() const {
    std::set<uint16_t> ordinals;
    auto* base = reinterpret_cast<const uint8_t*>(module_);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) {
      if (functions[i] != 0) ordinals.insert(static_cast<uint16_t>(exports->Base + i));
    }
    return ordinals;
  }

  HMODULE module_ = nullptr;
};

constexpr size_t kExportedNames = 69;

TEST_F(ExportTable, NamesAndOrdinalsAreExactlyTheTable) {
  std::map<std::string, uint16_t> expected;
  for (const ExportRow& row : kExports) expected[row.name] = row.ordinal;
  // Catches a row dropped from the table and the DLL together, which the comparison below would
  // accept as equal.
  EXPECT_EQ(expected.size(), kExportedNames);
  EXPECT_EQ(ExportedNames(), expected);
}

// No ordinal outside the table leads anywhere, not even one without a name.
TEST_F(ExportTable, NoOtherOrdinalIsAssigned) {
  std::set<uint16_t> expected;
  for (const ExportRow& row : kExports) expected.insert(row.ordinal);
  EXPECT_EQ(ExportedOrdinals(), expected);
}

TEST_F(ExportTable, OrdinalAndNameResolveToTheSameFunction) {
  for (const ExportRow& row : kExports) {
    SCOPED_TRACE(row.name);
    // GetProcAddress takes a pointer whose high word is zero as an ordinal, which is what the
    // macro builds.
    FARPROC byOrdinal = ::GetProcAddress(module_, MAKEINTRESOURCEA(row.ordinal));
    FARPROC byName = ::GetProcAddress(module_, row.name);
    // Without this, two failed lookups would compare equal as nulls.
    ASSERT_NE(byOrdinal, nullptr);
    EXPECT_EQ(byOrdinal, byName);
  }
}

TEST_F(ExportTable, AssertAndSetModuleNameAreOneFunction) {
  // Ordinals 390 and 393 share one address, so their rows must agree in convention and argument
  // count.
  EXPECT_EQ(::GetProcAddress(module_, "VantorAssert"), ::GetProcAddress(module_, "VantorDebugSetModuleName"));
}

TEST_F(ExportTable, EachFunctionRemovesItsOwnArgumentBytes) {
  static uint8_t scratch[kMaxArgs][kScratchBytes];
  for (const ExportRow& row : kExports) {
    SCOPED_TRACE(row.name);
    const uintptr_t count = std::strlen(row.args);
    ASSERT_LE(count, kMaxArgs);
    uintptr_t args[kMaxArgs] = {};
    for (uintptr_t i = 0; i < count; ++i) {
      std::memset(scratch[i], 0, kScratchBytes);
      args[i] = row.args[i] == 'P' ? reinterpret_cast<uintptr_t>(scratch[i]) : 0;
    }
    FARPROC function = ::GetProcAddress(module_, MAKEINTRESOURCEA(row.ordinal));
    ASSERT_NE(function, nullptr);
    uintptr_t result = 0;
    const uintptr_t removed =
        ProbeStackCleanup(reinterpret_cast<const void*>(function), args, count, &result);
#if defined(_WIN64)
    const uintptr_t expected = 0;
#else
    const uintptr_t expected = row.convention == Convention::kStdcall ? 4 * count : 0;
#endif
    EXPECT_EQ(removed, expected);
  }
}

}  // namespace
