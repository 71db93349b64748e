// Installing the resolver's hooks.
#include "codemodel/resolver/resolver_hooks.h"

namespace orvik {

void InstallResolverHooks() {}
void RemoveResolverHooks() {}

}  // namespace orvik
