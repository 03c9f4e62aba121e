// No gate: where a rename replaces a file that readers hold open there is
// nothing to coordinate (also the benchmarks' baseline of a read without one).
#include "profile/engine/reader_gate.h"

namespace vantor {

ReaderPass::ReaderPass(const char*) {}
ReaderPass::~ReaderPass() = default;

GateClosure::GateClosure(const char*) {}
GateClosure::~GateClosure() = default;

}  // namespace vantor
