/*
 * Checks one file with JSHint and waits for the report. The text, given or loaded, first passes
 * through PrepareJsHintText, which reduces a page to its script code, and then goes to the shared
 * tool worker.
 */
#include "projects/tools/jshint_runner.h"

#include "codemodel/filetypes/file_types.h"
#include "foundation/files/encodings.h"
#include "foundation/text/strings.h"
#include "libmodels/outline/script_blocks.h"
#include "projects/tools/js_tools.h"

namespace orvik {

bool PrepareJsHintText(const std::string& fileName, const std::string& text, std::string& prepared) {
    if (GetHighlighterKindForFile(fileName) != 1) {
        prepared = text;
        return true;
    }
    prepared.clear();
    TScriptletInfoRecArray blocks;
    if (!ScanScriptBlocks(text, blocks)) return false;
    // Same byte length as the text, so a block's CodeStart is valid in both.
    std::string page(text.size(), ' ');
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r' || text[i] == '\n') page[i] = text[i];
    bool any = false;
    for (const TScriptletInfoRec& b : blocks) {
        // Blocks without inline code do not count as script; a page holding only these gives
        // false.
        if (b.External || b.CodeStart < 0 || b.Code.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        if (!b.Language.empty() && !SameText(b.Language, "JavaScript")) continue;
        const size_t start = size_t(b.CodeStart);
        // Replacing past the end would lengthen the page: with 100 bytes, a block of 10 at 95 is
        // skipped.
        if (start + b.Code.size() > text.size()) continue;
        page.replace(start, b.Code.size(), b.Code);
        any = true;
    }
    if (!any) return false;
    prepared = std::move(page);
    return true;
}

bool RunJsHintOnFile(const std::string& fileName, std::string& report, const std::string& text) {
    report.clear();
    TJsToolRequest request;
    request.Kind = JsToolJsHint;
    request.FileName = fileName;
    // A page without scripts has nothing to report.
    if (!PrepareJsHintText(fileName, text.empty() ? LoadTextFile(fileName) : text, request.Text)) return true;
    return RunJsToolSync(request, report);
}

}  // namespace orvik
