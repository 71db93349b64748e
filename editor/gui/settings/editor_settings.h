// What every new editor gets (options, mouse options, the reduced keystroke table), the "Editor"
// section of the common settings file, and the colours of the current line and the markups.
#pragma once

#include <string>

namespace orvik {

class IFPIniFileUTF8;
class TSourceEditor;
class TSynCustomHighlighter;

void ApplyEditorDefaults(TSourceEditor& editor, bool withKeystrokes);
// Opens the file through the ini cache and reads the "Editor" section with the file locked.
void LoadEditorSettings(const std::string& fileName, TSourceEditor& editor);
void ReadEditorSettings(IFPIniFileUTF8& ini, TSourceEditor& editor);
void WriteEditorSettings(IFPIniFileUTF8& ini, TSourceEditor& editor);
// Nothing when Highlighter is null.
void ApplyEditorColors(TSourceEditor& editor, TSynCustomHighlighter* highlighter);

}  // namespace orvik
