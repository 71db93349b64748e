/*
 * Deletes the main window and then, if no lexer adapter is left alive, releases the shared
 * highlighter state. The adapter count is meaningful only after the delete.
 */
#include "shell/gui/app/window_shutdown.h"

#include "editor/choice/highlighter_choice.h"
#include "editor/gui/lexer/lexer_adapter.h"
#include "editor/highlighters/highlighter_services.h"
#include "editor/settings/highlighter_colors.h"
#include "shell/gui/main_window/custom_main_form.h"

namespace orvik {

bool ShutDownMainWindow(TCustomMainForm* window) {
    delete window;
    if (TSynLexerAdapter::LiveCount() > 0) return false;
    FreeSharedHighlighters();
    ResetHighlighterChoice();
    FinalizeHighlighterColors();
    return true;
}

}  // namespace orvik
