// The script blocks of a page or a ".wsf" file: where each script element lies, its text and
// language, so that the engines' per-block debug documents map back to file lines; and the path
// manager of the Active Scripting back-end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debug/paths/paths_manager.h"

namespace orvik {

class TMSDebugger;

struct TScriptletInfoRecW {
    std::u16string Text;        // trimmed of characters below 33
    std::u16string SourceFile;  // the resolved "src"; empty for an inline script
    std::u16string Language;
    std::int32_t Position = 0;
    std::int32_t FirstLineOffset = 0;  // 0-based file line where the text starts
    std::int32_t TextLength = 0;       // UTF-16 units of Text
    std::int32_t FirstLine = 1;        // FirstLineOffset + 1
    std::int32_t EndLine = 0;          // 1-based line where the text ends, plus 1
    bool IsExternal = false;           // the "src" file exists and Text is its content
    std::int32_t SizeInFile = 0;       // bytes of the text before trimming
};
using TScriptletInfoRecWArray = std::vector<TScriptletInfoRecW>;

// Fills the debugger's ScriptBlocks and ScriptFileNames from its main file; false when reading
// failed (the error was shown).
bool ReadScriptBlocks(TMSDebugger& debugger);
// The blocks of FileName alone, in file order (what ReadScriptBlocks parses; no block added or
// dropped); PreviousBlock, when given, is set by the first script body while it is -1.
void ParseScriptBlocks(const std::string& fileName, TScriptletInfoRecWArray& blocks, int* previousBlock = nullptr);
// Nothing but comments ("'", "//", "/* */" on one line) and white space.
bool IsCommentOnlyScript(const std::u16string& text);

class TMSPathManager : public TCustomPathsManager {
public:
    // "file:///" with forward slashes; only blanks are encoded ("%20").
    void FileNameToUrl(const std::string& fileName, std::string& url) override;
};

}  // namespace orvik
