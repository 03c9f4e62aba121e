#pragma once

#include "profile/engine/ini_engine.h"

namespace vantor {

// One write of the engine: validate, then read, change and save the file as
// one step under its writer lock. The engine's face (`IniWriteString`) adds
// what the read side must learn of it.
int WriteProfileString(const char* section, const char* key, const char* value, const char* path,
                       ReadOnlyFile readOnly);

}  // namespace vantor
