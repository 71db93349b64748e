// The navigation history and the jumps that record it.
#include "documents/navigation/navigation_history.h"

namespace orvik {

// FIndex names the latest jump's origin, with its target right after. Jumping A to B gives A, B at
// index 0; then C to D raises the index to 1, cuts B and leaves A, C, D.
void TNavigationHistory::Record(const TNavEntry& from, const TNavEntry& to) {
    if (FIndex >= kNavigationMaxIndex) {
        // With the oldest entry gone, the unchanged index already names the next slot. The list
        // stays within 102 entries.
        if (!FEntries.empty()) FEntries.erase(FEntries.begin());
    } else {
        ++FIndex;
    }
    if (FIndex > int(FEntries.size())) FIndex = int(FEntries.size());
    FEntries.resize(size_t(FIndex));
    FEntries.push_back(from);
    FEntries.push_back(to);
}

bool TNavigationHistory::Back(TNavEntry& entry) {
    if (!CanBack() || FIndex >= int(FEntries.size())) return false;
    // With A, C, D at index 1, Back gives C, then A, and leaves the index at -1.
    entry = FEntries[size_t(FIndex)];
    --FIndex;
    return true;
}

bool TNavigationHistory::Forward(TNavEntry& entry) {
    if (!CanForward()) return false;
    ++FIndex;
    // The target lies one after the raised index: from -1 in A, C, D, Forward gives C, then D.
    entry = FEntries[size_t(FIndex) + 1];
    return true;
}

void TNavigationHistory::Clear() {
    FEntries.clear();
    FIndex = -1;
}

TNavigationSite& NavigationSite() {
    static TNavigationSite site;
    return site;
}

TNavigationHistory& NavigationHistory() {
    static TNavigationHistory history;
    return history;
}

namespace {

bool Same(const std::string& a, const std::string& b) {
    return NavigationSite().SameFile ? NavigationSite().SameFile(a, b) : a == b;
}

void GoToEntry(const TNavEntry& e) {
    TNavigationSite& site = NavigationSite();
    int32_t caret = 0;
    // Asked before opening, so that a failed OpenFile can still fall back on a frame that already
    // shows the file.
    const bool shown = site.FrameCaret && site.FrameCaret(e.FileName, caret);
    // Opening an open file activates its frame.
    if (!site.OpenFile || !site.OpenFile(e.FileName)) {
        if (!shown) return;
    }
    if (site.GotoOffset) site.GotoOffset(e.FileName, e.Offset, true);
}

}  // namespace

bool JumpToLocation(int32_t fromPos, int32_t fromLine, int32_t toPos, int32_t toLine, const std::string& fromFile,
                    const std::string& toFile, bool focus) {
    TNavigationSite& site = NavigationSite();
    std::string originFile;
    int32_t caret = 0;
    if (!fromFile.empty()) {
        // The origin is read before the target is opened, as opening can change the active frame.
        if (!site.FrameCaret || !site.FrameCaret(fromFile, caret)) return false;
        originFile = fromFile;
    } else if (!site.ActiveLocation || !site.ActiveLocation(originFile, caret)) {
        return false;
    }
    int32_t fromOffset;
    if (fromPos <= 0)
        fromOffset = caret;
    else if (fromLine > 0)
        fromOffset = site.ColumnLineToOffset ? site.ColumnLineToOffset(originFile, fromPos, fromLine) : 0;
    else
        fromOffset = fromPos - 1;

    if (!Same(originFile, toFile) && (!site.OpenFile || !site.OpenFile(toFile))) return false;
    // Within one file the origin's spelling of the name is used for both entries.
    const std::string& target = Same(originFile, toFile) ? originFile : toFile;
    int32_t toOffset;
    if (toPos <= 0)
        toOffset = 0;
    else if (toLine > 0)
        toOffset = site.ColumnLineToOffset ? site.ColumnLineToOffset(target, toPos, toLine) : 0;
    else
        toOffset = toPos - 1;
    if (site.GotoOffset) site.GotoOffset(target, toOffset, focus);
    // Each failure has returned by now, so a refused jump leaves the history as it was.
    NavigationHistory().Record({originFile, fromOffset}, {target, toOffset});
    return true;
}

bool JumpFromFileLineTo(int32_t fromPos, int32_t toPos, const std::string& fromFile, const std::string& toFile,
                        bool focus) {
    return JumpToLocation(fromPos, -1, toPos, -1, fromFile, toFile, focus);
}

bool JumpToFileLine(int32_t toPos, const std::string& toFile, bool focus) {
    return JumpToLocation(-1, -1, toPos, -1, std::string(), toFile, focus);
}

bool JumpToFileLineCol(int32_t toCol, int32_t toLine, const std::string& toFile, bool focus) {
    return JumpToLocation(-1, -1, toCol, toLine, std::string(), toFile, focus);
}

void NavigateBack() {
    TNavEntry e;
    // The index moves before the file is opened, so an entry whose file fails to open is still
    // passed.
    if (NavigationHistory().Back(e)) GoToEntry(e);
}

void NavigateForward() {
    TNavEntry e;
    if (NavigationHistory().Forward(e)) GoToEntry(e);
}

void ClearNavigationHistory() { NavigationHistory().Clear(); }

}  // namespace orvik
