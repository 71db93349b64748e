// The application's idle list: handlers that run once each time the event loop has worked off its
// queue and is about to wait. A handler stays in the list until it is removed; it may add or remove
// handlers (itself too) while it runs. Handlers added during a pass run from the next pass on.
#pragma once

#include <functional>

namespace orvik {

using TIdleHandler = std::function<void()>;

// Adds Handler at the front (First) or the end of the list; returns its id (never 0).
int AddIdleHandler(TIdleHandler handler, bool first = false);
// Removes the handler; an unknown id (or 0) is ignored.
void RemoveIdleHandler(int id);
bool HasIdleHandler(int id);
int IdleHandlerCount();
// One pass over the list, in order (what the event loop runs when it goes idle; tests call it).
void RunIdleHandlers();
// True while a pass runs (its handlers may share answers they fetched for the pass).
bool InIdlePass();

}  // namespace orvik
