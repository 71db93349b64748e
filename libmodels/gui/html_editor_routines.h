// The HTML and CSS routines that take an editor: thin forms over the text routines, with the
// editor's text and selection start (a position at or below 0 means the selection start), and
// the Qt side of the HTML data module's hooks.
#pragma once

#include <string>

namespace orvik {

class TSourceEditor;

bool GetCssSelectorAtPos(int& pos, std::string& selector, TSourceEditor& editor);
bool GetCssRuleBodyAtPos(int& pos, std::string& body, TSourceEditor& editor);
bool FindCssBlockEnd(int start, int& endPos, TSourceEditor& editor);

// Installs the screen font names (Qt's font families) for "?font" and "<family-name>".
void InstallHtmlDataGuiHooks();

}  // namespace orvik
