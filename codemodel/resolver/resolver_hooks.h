// The code model reaches the resolver through hooks; the resolver's start-up installs them (tests
// install them themselves).
#pragma once

namespace orvik {

// Sets the code model's hooks (TypeNameResolver -> FindDefinitionInFiles, DeclarationResolver ->
// LocateName) and the platform's formatter of COM entries (-> FormatCompletionItemExProc).
void InstallResolverHooks();
// Removes them again.
void RemoveResolverHooks();

}  // namespace orvik
