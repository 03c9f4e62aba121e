#include "context/main_context.h"

namespace vantor {

ContextWindow MainContextWindow;
std::atomic<HWND> MainWindowHandle{nullptr};
std::atomic<DWORD> MainThreadId{0};

}  // namespace vantor
