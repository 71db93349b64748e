// The navigation history: every jump the program makes for the user from one place to another
// records both ends, and Back and Forward walk the record. Offsets are 0-based bytes. The
// windows are reached through a small site the main window fills.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvik {

struct TNavEntry {
    std::string FileName;
    int32_t Offset = 0;
};

inline constexpr int kNavigationMaxIndex = 100;

class TNavigationHistory {
public:
    // Records a jump: origin at the next index, target after it, the forward part dropped. At the
    // top index the oldest entry goes instead.
    void Record(const TNavEntry& from, const TNavEntry& to);
    // The entry Back goes to (the index then lowered); false at index -1.
    bool Back(TNavEntry& entry);
    // The entry Forward goes to (the index raised first); false without an entry after the target.
    bool Forward(TNavEntry& entry);
    bool CanBack() const { return FIndex > -1; }
    bool CanForward() const { return FIndex + 2 < int(FEntries.size()); }
    void Clear();
    int Index() const { return FIndex; }
    const std::vector<TNavEntry>& Entries() const { return FEntries; }

private:
    std::vector<TNavEntry> FEntries;
    int FIndex = -1;
};

// What a jump needs of the main window and its frames.
struct TNavigationSite {
    // The active frame's file name and caret offset; false without an active frame.
    std::function<bool(std::string& fileName, int32_t& caret)> ActiveLocation;
    // The caret offset of the frame that shows FileName; false when none shows it.
    std::function<bool(const std::string& fileName, int32_t& caret)> FrameCaret;
    // Opens FileName or activates the frame that shows it; false when no frame results.
    std::function<bool(const std::string& fileName)> OpenFile;
    // The offset of a column and line (both from 1) in the frame that shows FileName.
    std::function<int32_t(const std::string& fileName, int32_t column, int32_t line)> ColumnLineToOffset;
    // Moves that frame's caret to Offset (centred when out of view), focused when asked.
    std::function<void(const std::string& fileName, int32_t offset, bool focus)> GotoOffset;
    // True when the two names are one file.
    std::function<bool(const std::string& a, const std::string& b)> SameFile;
};
TNavigationSite& NavigationSite();

TNavigationHistory& NavigationHistory();

// The jump: From/To positions as the callers give them (Pos from 1; with a Line above 0 a column
// and line; 0 or less: the origin's caret, the target's start). FromFile empty: the active
// frame. Nothing happens (and nothing is recorded) when the origin file is not open or the
// target cannot be opened. True when the jump was made.
bool JumpToLocation(int32_t fromPos, int32_t fromLine, int32_t toPos, int32_t toLine, const std::string& fromFile,
                    const std::string& toFile, bool focus);
bool JumpFromFileLineTo(int32_t fromPos, int32_t toPos, const std::string& fromFile, const std::string& toFile,
                        bool focus);
bool JumpToFileLine(int32_t toPos, const std::string& toFile, bool focus);
bool JumpToFileLineCol(int32_t toCol, int32_t toLine, const std::string& toFile, bool focus);
// Back and Forward go to their entry; outside the history they do nothing.
void NavigateBack();
void NavigateForward();
void ClearNavigationHistory();

}  // namespace orvik
