// The ten global bookmarks (slots 0 to 9): numbered positions that span documents and are saved
// with the project. The slots, their rules (toggle, next and previous, keeping positions current
// across saves and reloads) and the "bookmarks" key of the project file are here; the editors are
// reached through a small interface the window implements (tests fake it). Main thread.
#pragma once

#include <functional>
#include <string>

namespace orvik {

class TCustomChildFrame;
class TJSONConfig;

inline constexpr int GlobalBookmarkCount = 10;

struct TGlobalBookmark {
    std::string FileName;  // empty: the slot is free
    int Column = 0, Line = 0;  // current position, 1-based
    int SavedColumn = 0, SavedLine = 0;  // at the last save of the document
    bool IsSet() const { return !FileName.empty(); }
};

// What the bookmarks need of the editors. Lines and columns are 1-based here; the implementation
// converts to the editor's own base.
class IGlobalBookmarkEditors {
public:
    virtual ~IGlobalBookmarkEditors() = default;
    // The frame of an open file; null when it is not open.
    virtual TCustomChildFrame* FindFrame(const std::string& fileName) = 0;
    // The frame has a text editor (the numbered marks live there).
    virtual bool IsEditorFrame(TCustomChildFrame* frame) = 0;
    virtual void SetMark(TCustomChildFrame* frame, int index, int column, int line) = 0;
    virtual void ClearMark(TCustomChildFrame* frame, int index) = 0;
    virtual bool GetMark(TCustomChildFrame* frame, int index, int& column, int& line) = 0;
    virtual bool GetCaret(TCustomChildFrame* frame, int& column, int& line) = 0;
    virtual TCustomChildFrame* ActiveFrame() = 0;
    // Opens the file (or activates its frame); the frame, null when it could not be opened.
    virtual TCustomChildFrame* OpenFile(const std::string& fileName) = 0;
    // Puts the caret on the frame's mark Index.
    virtual void GotoMark(TCustomChildFrame* frame, int index) = 0;
    // The navigation history's jump (lines 1-based).
    virtual void RecordJump(int fromLine, int toLine, const std::string& fromFile, const std::string& toFile) = 0;
    // Centres the caret line and focuses the editor.
    virtual void CenterAndFocus(TCustomChildFrame* frame) = 0;
};
// Not owned; null: no editors (the slots still work).
void SetGlobalBookmarkEditors(IGlobalBookmarkEditors* editors);
IGlobalBookmarkEditors* GetGlobalBookmarkEditors();

// A copy of slot Index; a free slot for an index out of range.
TGlobalBookmark GetGlobalBookmark(int index);
// Sets a slot directly (the saved position too), with no editor mark; an empty name frees it.
void SetGlobalBookmark(int index, const std::string& fileName, int column, int line);
// The lowest free slot; -1 when all ten are used.
int FirstFreeGlobalBookmark();
// The first set slot after From in the ring 0..9 going forward (or back), From itself last; -1
// when none is set. From -1 starts before slot 0 (after slot 9 going back).
int NextGlobalBookmark(int from, bool forward);
// The current slot of next and previous (0 at start).
int& GlobalBookmarkIndex();
// Called after a slot changed, with its index.
void SetOnGlobalBookmarkChange(std::function<void(int index)> callback);

void GotoGlobalBookmark(int index);
void GotoNextGlobalBookmark();
void GotoPrevGlobalBookmark();
void ToggleGlobalBookmark(TCustomChildFrame* frame, int index);
void ToggleFirstFreeGlobalBookmark(TCustomChildFrame* frame);
void UpdateGlobalBookmark(int index);
void UpdateAllGlobalBookmarks();
void ClearGlobalBookmarks(bool clearEditors);
void RemoveDocumentGlobalBookmarks(TCustomChildFrame* frame);
void GlobalBookmarksDocumentSaved(const std::string& fileName);
void GlobalBookmarksDocumentReloaded(const std::string& fileName);
// A document renamed: its slots follow the new name.
void RenameGlobalBookmarksFile(const std::string& oldName, const std::string& newName);

// The project file's "bookmarks" object (file names relative to the project file's folder).
void SaveGlobalBookmarks(TJSONConfig& config, const std::string& projectFileName);
void LoadGlobalBookmarks(TJSONConfig& config, const std::string& projectFileName);

// Name + " " + n, and for a set slot ": " + its file's name + " (" + line + ", " + column + ")".
std::string GetBookmarkCaption(const std::string& name, int index);

}  // namespace orvik
