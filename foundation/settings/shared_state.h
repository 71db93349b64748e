// The application's shared JSON state object: one process-wide object through which modules hand
// each other small values (such as the next free run-command id). The project model installs its
// own at start-up; until then, and after it is released, the first call makes a fresh one.
#pragma once

#include "foundation/text/json.h"

namespace orvik {

// The object is not locked: modules write it on the main thread and read it there or in handlers
// of the events that announce the values.
IPtr<IJsonObject> SharedStateObject();
// Installs Obj as the shared object; nil releases the current one.
void SetSharedStateObject(const IPtr<IJsonObject>& obj);

}  // namespace orvik
