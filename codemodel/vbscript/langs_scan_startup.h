// The start-up of the script scanners: registers the JavaScript and VBScript library models, the
// options of the script languages, the fill procedures of the global definition files and the
// default library of scripts fetched over HTTP. Runs once.
#pragma once

#include <functional>

namespace orvik {

// The resolver's one-time start-up, run first by InitLangsScan; installed by the resolver start-up.
using TResolverStartUpHook = std::function<void()>;
extern TResolverStartUpHook ResolverStartUpHook;

// Safe to call more than once: only the first call registers.
void InitLangsScan();
// Whether InitLangsScan has run.
bool LangsScanInitialized();
// The finalisation: clears the batch command file name; a later InitLangsScan registers again.
void DoneLangsScan();

}  // namespace orvik
