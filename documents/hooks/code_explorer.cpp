/*
 * Holds the installed explorer in an atomic pointer, so it can be set and read across threads.
 */
#include "documents/hooks/code_explorer.h"

#include <atomic>

namespace orvik {

namespace {
std::atomic<ICodeExplorer*> gExplorer{nullptr};
}

void SetCodeExplorer(ICodeExplorer* explorer) { gExplorer.store(explorer); }
ICodeExplorer* CodeExplorer() { return gExplorer.load(); }

}  // namespace orvik
