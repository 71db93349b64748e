/*
 * Holds a plain pointer to the installed messages window, null until one is set, without owning
 * it.
 */
#include "documents/hooks/messages_window.h"

namespace orvik {

namespace {
IMessagesWindow* GWindow = nullptr;
}  // namespace

void SetMessagesWindow(IMessagesWindow* window) { GWindow = window; }
IMessagesWindow* MessagesWindow() { return GWindow; }

}  // namespace orvik
