// A rename replaces a file that readers hold open: nothing to coordinate.
#include "profile/engine/reader_gate.h"

namespace vantor {

ReaderPass::ReaderPass(const char*) {}
ReaderPass::~ReaderPass() = default;

GateClosure::GateClosure(const char*) {}
GateClosure::~GateClosure() = default;

}  // namespace vantor
