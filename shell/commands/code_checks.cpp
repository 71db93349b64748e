/*
 * Chooses the checkers that suit a document and hands them its text through the runner, deciding
 * by language first and by file type second. Two separate conversions supply the beautifier's
 * options and mode.
 */
#include "shell/commands/code_checks.h"

#include <optional>

namespace orvik {

void RunCodeChecks(const TCodeCheckDocument& doc, ICodeCheckRunner& runner) {
    // Cleared even when the shutdown test then ends the run.
    runner.ClearEditedMark();
    if (runner.ShuttingDown()) return;
    std::optional<std::string> text;
    // Fetches at first need and keeps the text, so several checkers share one fetch and a type
    // without a checker causes none.
    auto fetch = [&]() -> const std::string& {
        if (!text) text = runner.FetchText();
        return *text;
    };
    if (doc.Language == langMarkup) {
        runner.RunHtmlTidy(fetch(), true);
        // A range test, so it depends on the order of the file type constants.
        if (doc.FileType >= ftHTML && doc.FileType <= ftHTA) runner.RunJsHint(fetch());
        return;
    }
    switch (doc.FileType) {
        case ftCSS:
            runner.RunCodeTool("CSSLint", fetch());
            runner.RunCodeTool("StyleLint", fetch());
            break;
        case ftJavaScript:
            runner.RunJsHint(fetch());
            runner.RunCodeTool("EsLint", fetch());
            break;
        case ftTypeScript:
        case ftTypeScriptReact:
            runner.RunCodeTool("TSLint", fetch());
            break;
        case ftJSON:
            runner.RunJsHint(fetch());
            break;
        default:
            break;
    }
}

std::string BeautifierOptionsText(bool useTabs, int indentSize, bool endWithNewline, int lineBreakStyle,
                                  int maxLineLength) {
    // The line break goes in escaped, character for character: the beautifier turns it back.
    const char* eol = lineBreakStyle == 1 ? "\\\\r\\\\n" : lineBreakStyle == 2 ? "\\\\r" : "\\\\n";
    // Spaces, size 4, final newline, style 0 and length 0 give
    // {"indent_with_tabs":false,"indent_size":4,"end_with_newline":true,"eol":"\\n"}; a length of
    // 0 or less leaves wrap_line_length out.
    std::string s = "{\"indent_with_tabs\":" + std::string(useTabs ? "true" : "false") +
                    ",\"indent_size\":" + std::to_string(indentSize) +
                    ",\"end_with_newline\":" + std::string(endWithNewline ? "true" : "false") + ",\"eol\":\"" + eol +
                    "\"";
    if (maxLineLength > 0) s += ",\"wrap_line_length\":" + std::to_string(maxLineLength) + "}";
    else s += "}";
    return s;
}

// The results are the request modes: 0 JavaScript, 1 markup, 2 CSS. -1 means the language has
// none, so test for it before building a request.
int BeautifierModeOf(int languageKind) {
    switch (languageKind) {
        case 1:
            return 1;
        case 3:
        case 6:
            return 0;
        case 4:
            return 2;
        default:
            return -1;
    }
}

}  // namespace orvik
