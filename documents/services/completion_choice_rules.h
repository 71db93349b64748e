// The rules of inserting a chosen completion entry that need no editor: when the entry goes in
// bare, which quote a second-list value takes, what ends a script statement, the class names of
// style selectors, and the plan of an "@varType" annotation edit over a document's lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// "Ignore Smart Completion Key": 0 always, 1 Enter (no key or CR), 2 Tab, 3 Alt.
bool SmartKeyPlain(int smartKeyMode, char typed, bool altHeld);

// The quote around a second-list value: the typed quote, else an apostrophe that opens the
// replaced range, else a double quote.
char SecondListQuote(char typed, char atRangeStart);

// What a JavaScript statement gets after the inserted name: "," inside a call's arguments, ";"
// at the line end (Next a blank), nothing when Follow already continues the expression.
std::string ScriptStatementEnd(char follow, char next, bool nested);

// The entry text's marker and parameter, when its description is "marker" or "marker=param".
struct TEntryMarker {
    std::string Marker;
    std::string Param;
};
TEntryMarker SplitEntryMarker(const std::string& description);

// The class names in the selectors: each cut at spaces and commas, the text after "." up to ":"
// or ">", trimmed; sorted without duplicates, each with "." before it when WithDot.
std::vector<std::string> ClassNamesOfSelectors(const std::vector<std::string>& selectors, bool withDot);

// The lines an annotation "Prefix Type=name,name" edit changes. Lines are counted from 0; -1
// where there is none.
struct TVarTypeAnnotationPlan {
    int LastAnnotationLine = -1;
    int TargetLine = -1;       // an annotation line of the same type
    std::string TargetText;    // its text after the prefix
    int SourceLine = -1;       // another annotation line that lists the name
    std::string SourceText;    // its text after the prefix; empty when the name was its only one
};
TVarTypeAnnotationPlan PlanVarTypeAnnotation(const std::vector<std::string>& lines, const std::string& prefix,
                                             const std::string& typeText, const std::string& name);

// Spaces to tabs for an editor that keeps tabs, tabs to spaces otherwise.
std::string AdjustSnippetText(const std::string& text, bool keepTabs, int tabWidth);

}  // namespace orvik
