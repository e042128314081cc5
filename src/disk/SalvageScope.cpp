/*
 * Keeps a per-thread stack of scopes linked through outer_. Each constructor pushes itself and
 * each destructor restores its outer scope, so scopes must end in reverse order of creation.
 */
#include "disk/SalvageScope.h"

namespace pictorix {
namespace {

thread_local SalvageScope* innermost = nullptr;

}  // namespace

SalvageScope::SalvageScope() : outer_(innermost) { innermost = this; }

SalvageScope::~SalvageScope() { innermost = outer_; }

SalvageScope* SalvageScope::Current() { return innermost; }

}  // namespace pictorix
