#include "core/module.h"

namespace vantor {

HINSTANCE ModuleHandle = nullptr;

}  // namespace vantor
