#include "projects/bookmarks/global_bookmarks.h"

#include <array>
#include <mutex>

#include "foundation/files/files.h"

namespace orvik {

namespace {

std::mutex lock;
std::array<TGlobalBookmark, GlobalBookmarkCount> slots;
std::function<void()> changed;

bool InRange(int index) { return index >= 0 && index < GlobalBookmarkCount; }

void Changed() {
    std::function<void()> callback;
    {
        std::lock_guard guard(lock);
        callback = changed;
    }
    if (callback) callback();
}

}  // namespace

TGlobalBookmark GetGlobalBookmark(int index) {
    std::lock_guard guard(lock);
    return InRange(index) ? slots[size_t(index)] : TGlobalBookmark();
}

void SetGlobalBookmark(int index, const std::string& fileName, int x, int y) {
    if (!InRange(index)) return;
    {
        std::lock_guard guard(lock);
        TGlobalBookmark& b = slots[size_t(index)];
        b.FileName = fileName;
        b.X = b.SavedX = x;
        b.Y = b.SavedY = y;
    }
    Changed();
}

void ClearGlobalBookmark(int index) {
    if (!InRange(index)) return;
    {
        std::lock_guard guard(lock);
        slots[size_t(index)] = TGlobalBookmark();
    }
    Changed();
}

int ClearGlobalBookmarks(const std::string& fileName) {
    int cleared = 0;
    {
        std::lock_guard guard(lock);
        for (TGlobalBookmark& b : slots)
            if (b.IsSet() && (fileName.empty() || IsSameFileName(b.FileName, fileName))) {
                b = TGlobalBookmark();
                ++cleared;
            }
    }
    if (cleared) Changed();
    return cleared;
}

int FirstFreeGlobalBookmark() {
    std::lock_guard guard(lock);
    for (int i = 0; i < GlobalBookmarkCount; ++i)
        if (!slots[size_t(i)].IsSet()) return i;
    return -1;
}

int NextGlobalBookmark(int from, bool forward) {
    std::lock_guard guard(lock);
    int start = from < 0 ? (forward ? -1 : GlobalBookmarkCount) : from;
    for (int step = 1; step <= GlobalBookmarkCount; ++step) {
        int i = ((start + (forward ? step : -step)) % GlobalBookmarkCount + GlobalBookmarkCount) % GlobalBookmarkCount;
        if (slots[size_t(i)].IsSet()) return i;
    }
    return -1;
}

std::string GetBookmarkCaption(const std::string& name, int index) {
    std::string caption = name + " " + std::to_string(index);
    TGlobalBookmark b = GetGlobalBookmark(index);
    if (b.IsSet())
        caption += ": " + GetFileName(b.FileName) + " (" + std::to_string(b.Y) + ", " + std::to_string(b.X) + ")";
    return caption;
}

void SetGlobalBookmarkChangeCallback(std::function<void()> callback) {
    std::lock_guard guard(lock);
    changed = std::move(callback);
}

TGlobalBookmarkHooks& GlobalBookmarkHooks() {
    static TGlobalBookmarkHooks hooks;
    return hooks;
}

void GotoGlobalBookmark(int index) {
    TGlobalBookmark b = GetGlobalBookmark(index);
    if (b.IsSet() && GlobalBookmarkHooks().Goto) GlobalBookmarkHooks().Goto(index, b);
}

void ToggleGlobalBookmark(void* frame, int index) {
    if (InRange(index) && GlobalBookmarkHooks().Toggle) GlobalBookmarkHooks().Toggle(index, frame);
}

void UpdateGlobalBookmark(int index) {
    if (InRange(index) && GlobalBookmarkHooks().Update) GlobalBookmarkHooks().Update(index);
}

}  // namespace orvik
