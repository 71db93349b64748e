// The automatic code checks of a document after its definitions check, and the beautifier's
// options and mode.
#pragma once

#include <functional>
#include <string>

namespace orvik {

// File types and languages the checks look at.
inline constexpr int ftHTML = 3, ftASP = 4, ftPHP = 5, ftHTA = 6, ftCSS = 9, ftJavaScript = 11, ftTypeScript = 13,
                     ftTypeScriptReact = 14, ftJSON = 29;
inline constexpr int langMarkup = 1;

// What RunCodeChecks drives; the window implements it over the tools.
class ICodeCheckRunner {
public:
    virtual ~ICodeCheckRunner() = default;
    virtual void ClearEditedMark() = 0;
    virtual bool ShuttingDown() = 0;
    // The document's text (asked at most once per pass).
    virtual std::string FetchText() = 0;
    virtual void RunHtmlTidy(const std::string& text, bool async) = 0;
    virtual void RunJsHint(const std::string& text) = 0;
    // An external linter by name ("EsLint", "TSLint", "CSSLint", "StyleLint").
    virtual void RunCodeTool(const std::string& toolName, const std::string& text) = 0;
};

struct TCodeCheckDocument {
    int Language = 0;
    int FileType = 0;
};

// Clears the edited mark; unless the program shuts down, runs the document's tools in their order:
// markup: tidy (in the background), then JSHint for HTML, ASP, PHP and HTML applications; CSS:
// "CSSLint", "StyleLint"; JavaScript: JSHint, "EsLint"; TypeScript (React): "TSLint"; JSON: JSHint.
void RunCodeChecks(const TCodeCheckDocument& doc, ICodeCheckRunner& runner);

// The beautifier's options from the editor's settings. LineBreakStyle: 0 Unix, 1 Windows, 2 Mac;
// MaxLineLength 0: no wrapping member.
std::string BeautifierOptionsText(bool useTabs, int indentSize, bool endWithNewline, int lineBreakStyle,
                                  int maxLineLength);
// The beautifier's mode for a language kind: 1 markup, 0 JavaScript (kinds 3 and 6), 2 CSS (kind
// 4); -1 for any other kind (nothing is formatted).
int BeautifierModeOf(int languageKind);

}  // namespace orvik
