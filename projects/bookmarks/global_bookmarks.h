// The ten global bookmarks (slots 0 to 9): a file and a caret each, kept in memory until the
// project model stores them with the project. Going to a slot and reading a frame's caret are the
// window's business (hooks); the slots, their captions and the ring order are here.
#pragma once

#include <functional>
#include <string>

namespace orvik {

inline constexpr int GlobalBookmarkCount = 10;

struct TGlobalBookmark {
    std::string FileName;  // empty: the slot is free
    int X = 0, Y = 0;      // column and line, 1-based
    int SavedX = 0, SavedY = 0;
    bool IsSet() const { return !FileName.empty(); }
};

// A copy of slot Index; a free slot for an index out of range.
TGlobalBookmark GetGlobalBookmark(int index);
void SetGlobalBookmark(int index, const std::string& fileName, int x, int y);
void ClearGlobalBookmark(int index);
// Clears the slots of FileName (all slots when FileName is empty); the number cleared.
int ClearGlobalBookmarks(const std::string& fileName);
// The lowest free slot; -1 when all ten are used.
int FirstFreeGlobalBookmark();
// The next (or previous) set slot after From in the ring 0..9; -1 when none is set. From -1 starts
// before slot 0 (after slot 9 going back).
int NextGlobalBookmark(int from, bool forward);
// Name + " " + n, and for a set slot ": " + its file's name + " (" + line + ", " + column + ")".
std::string GetBookmarkCaption(const std::string& name, int index);

// Called after any slot changed (the window refreshes its captions and checks).
void SetGlobalBookmarkChangeCallback(std::function<void()> callback);

// What the window installs: jump to a slot; toggle a slot at a frame's caret; refresh a slot from its
// open document. Unset: nothing happens.
struct TGlobalBookmarkHooks {
    std::function<void(int index, const TGlobalBookmark& mark)> Goto;
    std::function<void(int index, void* frame)> Toggle;
    std::function<void(int index)> Update;
};
TGlobalBookmarkHooks& GlobalBookmarkHooks();
void GotoGlobalBookmark(int index);
void ToggleGlobalBookmark(void* frame, int index);
void UpdateGlobalBookmark(int index);

}  // namespace orvik
