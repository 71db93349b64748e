/*
 * Stores lines and reports edits to the attached listeners. An edit changes FLines first and
 * notifies afterwards, so a listener that reads the source sees the new lines. Single-line inserts
 * and deletes go through InsertLines and DeleteLines, which hold the index handling and the
 * notification in one place. Listeners are raw pointers that the source does not own, so they must
 * detach before they are freed.
 */
#include "platform/synedit/text_lines.h"

#include <algorithm>

namespace orvik {

TSynLineBreakStyle DetectLineBreakStyle(const std::string& text, TSynLineBreakStyle defaultStyle) {
    std::size_t p = text.find_first_of("\r\n");
    if (p == std::string::npos) return defaultStyle;
    if (text[p] == '\n') return TSynLineBreakStyle::LF;
    // Only the first break decides, and a CR counts as CRLF only with an LF right behind it; a CR
    // that ends the text gives CR.
    if (p + 1 < text.size() && text[p + 1] == '\n') return TSynLineBreakStyle::CRLF;
    return TSynLineBreakStyle::CR;
}

const char* LineBreakText(TSynLineBreakStyle style) {
    switch (style) {
        case TSynLineBreakStyle::CRLF: return "\r\n";
        case TSynLineBreakStyle::CR: return "\r";
        default: return "\n";
    }
}

TSynEditStrings::~TSynEditStrings() {
    // A listener may remove itself while being told.
    auto listeners = FListeners;
    // The derived part is already gone here, so a listener must not call Count or Get, which are
    // pure virtual at this point.
    for (auto* l : listeners) l->LinesDestroying(this);
}

std::string TSynEditStrings::GetText() const {
    std::string out;
    const char* br = LineBreakText(GetTextLineBreakStyle());
    for (int i = 0; i < Count(); ++i) {
        out += Get(i);
        out += br;
    }
    return out;
}

void TSynEditStrings::AddListener(TSynLinesListener* listener) {
    // Adding twice has no effect, so a listener is told once per change.
    if (std::find(FListeners.begin(), FListeners.end(), listener) == FListeners.end()) FListeners.push_back(listener);
}

void TSynEditStrings::RemoveListener(TSynLinesListener* listener) {
    FListeners.erase(std::remove(FListeners.begin(), FListeners.end(), listener), FListeners.end());
}

// The loop runs over FListeners itself, so a listener must not add or remove listeners during the
// call; the same holds for the other Notify methods.
void TSynEditStrings::NotifyInserted(int index, int count) {
    for (auto* l : FListeners) l->LinesInserted(index, count);
}
void TSynEditStrings::NotifyDeleted(int index, int count) {
    for (auto* l : FListeners) l->LinesDeleted(index, count);
}
void TSynEditStrings::NotifyChanged(int index, int count) {
    for (auto* l : FListeners) l->LinesChanged(index, count);
}
void TSynEditStrings::NotifyCleared() {
    for (auto* l : FListeners) l->LinesCleared();
}

// TSynEditStringList ------------------------------------------------------------------------

TSynEditStringList::TSynEditStringList(const std::string& text, TSynLineBreakStyle style) : FStyle(style) {
    // FStyle must be set by now, because SetText splits at it.
    SetText(text);
}

TSynEditStringList::~TSynEditStringList() = default;

const std::string& TSynEditStringList::Get(int index) const {
    static const std::string empty;
    if (index < 0 || index >= Count()) return empty;
    return FLines[std::size_t(index)];
}

void TSynEditStringList::SetText(const std::string& text) {
    // Listeners see a clear and then one insertion of all the lines, not single edits.
    Clear();
    std::vector<std::string> lines;
    const char* br = LineBreakText(FStyle);
    const std::size_t brLen = std::char_traits<char>::length(br);
    std::size_t start = 0;
    // With LF as the style, the text a, LF, b, LF gives a from 0 and b from 2; start is then 4,
    // the text's size, and the loop ends without an empty third line.
    while (start < text.size()) {
        std::size_t p = text.find(br, start, brLen);
        if (p == std::string::npos) {
            lines.emplace_back(text, start);
            break;
        }
        lines.emplace_back(text, start, p - start);
        start = p + brLen;
    }
    // The list is empty now: the lines move in rather than being copied once more.
    if (lines.empty()) return;
    FLines = std::move(lines);
    NotifyInserted(0, Count());
}

void TSynEditStringList::Clear() {
    if (FLines.empty()) return;
    FLines.clear();
    NotifyCleared();
}

void TSynEditStringList::Add(const std::string& line) { Insert(Count(), line); }

void TSynEditStringList::Insert(int index, const std::string& line) { InsertLines(index, {line}); }

void TSynEditStringList::InsertLines(int index, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    // An index outside the list is clamped here, while DeleteLines and Put ignore such an index.
    index = std::clamp(index, 0, Count());
    FLines.insert(FLines.begin() + index, lines.begin(), lines.end());
    NotifyInserted(index, int(lines.size()));
}

void TSynEditStringList::Delete(int index) { DeleteLines(index, 1); }

void TSynEditStringList::DeleteLines(int index, int count) {
    if (index < 0 || index >= Count() || count <= 0) return;
    count = std::min(count, Count() - index);
    FLines.erase(FLines.begin() + index, FLines.begin() + index + count);
    NotifyDeleted(index, count);
}

void TSynEditStringList::Put(int index, const std::string& line) {
    if (index < 0 || index >= Count()) return;
    FLines[std::size_t(index)] = line;
    NotifyChanged(index, 1);
}

void TSynEditStringList::Move(int from, int to) {
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
    // Copied because Delete destroys the line. The target counts after the removal: moving 1 to 3
    // in A B C D gives A C D B.
    std::string s = FLines[std::size_t(from)];
    Delete(from);
    Insert(to, s);
}

}  // namespace orvik
