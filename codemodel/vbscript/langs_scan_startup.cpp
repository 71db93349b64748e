// The start-up of the script scanners.
#include "codemodel/vbscript/langs_scan_startup.h"

namespace orvik {

TResolverStartUpHook ResolverStartUpHook;

void InitLangsScan() {}
bool LangsScanInitialized() { return false; }
void DoneLangsScan() {}

}  // namespace orvik
