#include "tests/core/import_patch.h"

#include <stdint.h>
#include <string.h>

namespace vantor::test {
namespace {

// The import address table slot of dllName!functionName in module, or null. The headers and thunks
// are the build's own: 32-bit ones on x86, 64-bit on x64.
void** FindImportSlot(HMODULE module, const char* dllName, const char* functionName) {
  auto* base = reinterpret_cast<uint8_t*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return nullptr;
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); entry->Name != 0;
       ++entry) {
    if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dllName) != 0) continue;
    if (entry->OriginalFirstThunk == 0) return nullptr;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (strcmp(reinterpret_cast<const char*>(byName->Name), functionName) == 0) {
        return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
  }
  return nullptr;
}

void WriteSlot(void** slot, void* value) {
  // An import table may lie in read-only pages, so the page is made writable just for the store.
  DWORD oldProtection = 0;
  ::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &oldProtection);
  *slot = value;
  ::VirtualProtect(slot, sizeof *slot, oldProtection, &oldProtection);
}

}  // namespace

ScopedImportPatch::ScopedImportPatch(HMODULE module, const char* dllName, const char* functionName,
                                     void* replacement)
    : slot_(FindImportSlot(module, dllName, functionName)) {
  if (slot_ == nullptr) return;
  original_ = *slot_;
  WriteSlot(slot_, replacement);
}

ScopedImportPatch::~ScopedImportPatch() {
  if (slot_ != nullptr) WriteSlot(slot_, original_);
}

HMODULE VantorModule() { return ::GetModuleHandleA("Vantor.dll"); }

}  // namespace vantor::test
