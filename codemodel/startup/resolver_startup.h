// Start-up and finalisation of the completion resolver: its hooks into the code model, the type
// libraries and the value editors, and its shared objects (the help-index map, the parsed-file
// cache, three shared lookup contexts, the completion settings helper, the definitions-check
// queue). Called from the program's main and by the tests, on the main thread.
#pragma once

#include "codemodel/completion/completion_formatters.h"

namespace orvik {

struct TLangsItemInfo;
struct TLangsDefInfoRec;

// The completion item text builders of the editor, which the code model cannot include; without
// them the plain defaults stay.
struct TResolverItemTextBuilders {
    TFormatCompletionItemExProc FormatItemEx = nullptr;
    TFormatCompletionItemProc FormatItem = nullptr;
};

// Sets the hooks, then creates the shared objects. Runs once: a later call does nothing.
void ResolverStartUp(const TResolverItemTextBuilders& builders = {});
// Frees the shared objects in order. Start-up may run again afterwards.
void ResolverShutDown();
bool IsResolverStarted();

// The three shared lookup contexts (Index 0..2; nil outside start-up and shutdown) and the
// caret-context records of the first two.
TLangsItemInfo* GetSharedItemInfo(int index);
TLangsDefInfoRec* GetSharedDefInfo(int index);

}  // namespace orvik
