// Rules of inserting a chosen completion entry.
#include "documents/services/completion_choice_rules.h"

#include <algorithm>
#include <set>

#include "foundation/text/strings.h"
#include "foundation/text/text_scan.h"

namespace orvik {

// Small rules for inserting a chosen completion entry: which key counts as plain, which quote or
// statement end to add, and how markers, class names, type annotations and snippet indentation are
// worked out. The functions work only on their arguments and return text or a plan, so the caller
// does the editing. The annotation planner uses the two name-list helpers to take a line apart and
// rebuild it.
bool SmartKeyPlain(int smartKeyMode, char typed, bool altHeld) {
    switch (smartKeyMode) {
        case 0:
            return true;
        case 1:
            // Mode 1 takes a choice made without a typed character ('\0') the same way as Enter.
            return typed == '\0' || typed == '\r';
        case 2:
            return typed == '\t';
        case 3:
            return altHeld;
        default:
            return false;
    }
}

// A quote just typed wins over the one at the range start: '"' typed before a '\'' gives '"'. With
// neither, a double quote is used.
char SecondListQuote(char typed, char atRangeStart) {
    if (typed == '"' || typed == '\'') return typed;
    if (atRangeStart == '\'') return '\'';
    return '"';
}

std::string ScriptStatementEnd(char follow, char next, bool nested) {
    static const std::string continuing = "(),.:;<=>?[]{";
    // This test comes first, so nothing is added before a character such as ')' or ';' even when
    // nested. A '}' is not in the set, so a nested entry before it still gets a comma.
    if (follow != '\0' && continuing.find(follow) != std::string::npos) return std::string();
    if (nested) return ",";
    if (next == ' ') return ";";
    return std::string();
}

TEntryMarker SplitEntryMarker(const std::string& description) {
    TEntryMarker m;
    const size_t eq = description.find('=');
    // Without '=' the position is npos, and substr then takes the whole description as the marker.
    // Only the first '=' splits: "a = b=c" gives "a" and "b=c".
    m.Marker = Trim(description.substr(0, eq));
    if (eq != std::string::npos) m.Param = Trim(description.substr(eq + 1));
    return m;
}

std::vector<std::string> ClassNamesOfSelectors(const std::vector<std::string>& selectors, bool withDot) {
    // The set removes duplicates and sorts the result.
    std::set<std::string> names;
    for (const std::string& selector : selectors) {
        size_t start = 0;
        while (start <= selector.size()) {
            size_t end = selector.find_first_of(" ,", start);
            if (end == std::string::npos) end = selector.size();
            const std::string part = selector.substr(start, end - start);
            const size_t dot = part.find('.');
            if (dot != std::string::npos) {
                std::string name = part.substr(dot + 1);
                // Cuts off what follows the name: "div.item:hover" gives "item" and ".box>a" gives
                // "box".
                name = Trim(name.substr(0, name.find_first_of(":>")));
                if (!name.empty()) names.insert(name);
            }
            start = end + 1;
        }
    }
    std::vector<std::string> out;
    for (const std::string& n : names) out.push_back(withDot ? "." + n : n);
    return out;
}

namespace {

std::vector<std::string> SplitNames(const std::string& list) {
    std::vector<std::string> names;
    size_t start = 0;
    // The end of the text counts as a last separator, after which start lies past the size and the
    // loop ends. Blank names are dropped, so "a, ,b" gives a and b.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string n = Trim(list.substr(start, end - start));
        if (!n.empty()) names.push_back(n);
        start = end + 1;
    }
    return names;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ",") + n;
    return s;
}

}  // namespace

TVarTypeAnnotationPlan PlanVarTypeAnnotation(const std::vector<std::string>& lines, const std::string& prefix,
                                             const std::string& typeText, const std::string& name) {
    TVarTypeAnnotationPlan plan;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Other lines are passed over, but their indexes still count, so the plan's line numbers
        // are positions in lines.
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        plan.LastAnnotationLine = int(i);
        const std::string body = line.substr(prefix.size());
        const size_t eq = body.find('=');
        const std::string type = body.substr(0, eq);
        std::vector<std::string> names = SplitNames(eq == std::string::npos ? std::string() : body.substr(eq + 1));
        const bool listed = std::find(names.begin(), names.end(), name) != names.end();
        // Only the first line of the wanted type becomes the target. With typeText "str" and name
        // "b", the bodies "int=a,b" and "str=c" give the source text "int=a" and the target text
        // "str=c,b", both without the prefix.
        if (plan.TargetLine < 0 && type == typeText) {
            plan.TargetLine = int(i);
            if (!listed) names.push_back(name);
            plan.TargetText = type + "=" + JoinNames(names);
        } else if (plan.SourceLine < 0 && listed && type != typeText) {
            plan.SourceLine = int(i);
            names.erase(std::remove(names.begin(), names.end(), name), names.end());
            // An empty source text together with a source line set means that no names are left on
            // that line.
            plan.SourceText = names.empty() ? std::string() : type + "=" + JoinNames(names);
        }
    }
    return plan;
}

std::string AdjustSnippetText(const std::string& text, bool keepTabs, int tabWidth) {
    // A width of zero or less is raised to 1 before either conversion uses it.
    if (tabWidth < 1) tabWidth = 1;
    return keepTabs ? SpacesToTabs(text, tabWidth) : TabsToSpaces(text, tabWidth);
}

}  // namespace orvik
