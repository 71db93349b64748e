/*
 * Holds numbered bookmarks in a fixed table of slots and keeps them in line with the marks shown
 * in editors. The slots, the change callback, the editor interface and the current index are
 * shared by all the functions here. A slot has a current position, refreshed from the editor's
 * mark by UpdateGlobalBookmark, and a saved position that belongs to the text last saved.
 * SaveGlobalBookmarks writes the saved one, and a document reload goes back to it. The editor
 * interface may be absent, so FrameOf tests it before the lookup.
 */
#include "projects/bookmarks/global_bookmarks.h"

#include <array>
#include <memory>

#include "codemodel/registries/project_hooks.h"
#include "documents/frames/child_frame.h"
#include "foundation/files/files.h"
#include "foundation/settings/json_settings.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

std::array<TGlobalBookmark, GlobalBookmarkCount> slots;
std::function<void(int)> changed;
IGlobalBookmarkEditors* editors = nullptr;

bool InRange(int index) { return index >= 0 && index < GlobalBookmarkCount; }

void Changed(int index) {
    if (changed) changed(index);
}

void MarkProjectModified() {
    if (std::shared_ptr<TProjectBase> project = GetActiveProject()) project->SetModified(true);
}

TCustomChildFrame* FrameOf(const std::string& fileName) {
    // A non-null result also means that editors is set, so callers use it without a test of their
    // own.
    return editors && !fileName.empty() ? editors->FindFrame(fileName) : nullptr;
}

void ClearMarkOf(int index) {
    if (TCustomChildFrame* frame = FrameOf(slots[size_t(index)].FileName)) editors->ClearMark(frame, index);
}

bool ParseInt(const std::string& text, int& value) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    try {
        size_t used = 0;
        value = std::stoi(t, &used);
        // Trailing characters are refused: for 12x stoi reads 12 and sets used to 2, but the size
        // is 3. The value may be written even when the result is false.
        return used == t.size();
    } catch (...) {
        // Not a number, or too large for one: the caller skips the entry.
        return false;
    }
}

}  // namespace

void SetGlobalBookmarkEditors(IGlobalBookmarkEditors* value) { editors = value; }
IGlobalBookmarkEditors* GetGlobalBookmarkEditors() { return editors; }

TGlobalBookmark GetGlobalBookmark(int index) { return InRange(index) ? slots[size_t(index)] : TGlobalBookmark(); }

// Changes the slot only: editor marks and the project's modified state are left to the caller. An
// empty file name clears the slot.
void SetGlobalBookmark(int index, const std::string& fileName, int column, int line) {
    if (!InRange(index)) return;
    TGlobalBookmark& slot = slots[size_t(index)];
    slot = TGlobalBookmark();
    if (!fileName.empty()) {
        slot.FileName = fileName;
        slot.Column = slot.SavedColumn = column;
        slot.Line = slot.SavedLine = line;
    }
    Changed(index);
}

int FirstFreeGlobalBookmark() {
    for (int i = 0; i < GlobalBookmarkCount; ++i)
        if (!slots[size_t(i)].IsSet()) return i;
    return -1;
}

int NextGlobalBookmark(int from, bool forward) {
    // A negative from means no starting slot: forward begins at -1 so that step 1 tests slot 0,
    // backward at the count so that it tests the last slot.
    const int start = from < 0 ? (forward ? -1 : GlobalBookmarkCount) : from;
    for (int step = 1; step <= GlobalBookmarkCount; ++step) {
        // The remainder of a negative number is not positive in C++, hence the second addition:
        // with 10 slots, going back from 0 gives -1 and then 9. From a valid slot, the last step
        // lands on that slot again, so a lone bookmark is still found.
        const int i = ((start + (forward ? step : -step)) % GlobalBookmarkCount + GlobalBookmarkCount) % GlobalBookmarkCount;
        if (slots[size_t(i)].IsSet()) return i;
    }
    return -1;
}

int& GlobalBookmarkIndex() {
    static int index = 0;
    return index;
}

void SetOnGlobalBookmarkChange(std::function<void(int index)> callback) { changed = std::move(callback); }

void GotoGlobalBookmark(int index) {
    if (!InRange(index) || !slots[size_t(index)].IsSet() || !editors) return;
    // A copy, so that a change to the slot while the file opens does not affect it.
    const std::string fileName = slots[size_t(index)].FileName;
    TCustomChildFrame* before = editors->ActiveFrame();
    std::string fromFile;
    int fromColumn = 0, fromLine = 0;
    // Read before OpenFile, in case opening moves the focus or the caret; after that, before
    // serves only as a flag.
    if (before) {
        fromFile = before->GetFileName();
        editors->GetCaret(before, fromColumn, fromLine);
    }
    TCustomChildFrame* frame = editors->OpenFile(fileName);
    if (!frame) return;
    editors->GotoMark(frame, index);
    int column = 0, line = 0;
    editors->GetCaret(frame, column, line);
    if (before) editors->RecordJump(fromLine, line, fromFile, frame->GetFileName());
    editors->CenterAndFocus(frame);
}

namespace {
void GotoStep(bool forward) {
    const int next = NextGlobalBookmark(GlobalBookmarkIndex(), forward);
    if (next < 0) return;
    // Stored before the jump, so the next step goes on from here even when the file does not open.
    GlobalBookmarkIndex() = next;
    GotoGlobalBookmark(next);
}
}  // namespace

void GotoNextGlobalBookmark() { GotoStep(true); }
void GotoPrevGlobalBookmark() { GotoStep(false); }

void ToggleGlobalBookmark(TCustomChildFrame* frame, int index) {
    if (!InRange(index) || !frame) return;
    MarkProjectModified();
    TGlobalBookmark& slot = slots[size_t(index)];
    const std::string frameFile = frame->GetFileName();
    int column = 0, line = 0;
    // True only when editors is set, so the code after the hasCaret test calls it directly.
    const bool hasCaret = editors && editors->GetCaret(frame, column, line);
    bool off = false;
    if (TCustomChildFrame* open = FrameOf(slot.FileName)) {
        // The old mark goes whether the bookmark is turned off or moved. It is turned off only
        // when the slot was on the caret's line in this file; the column does not matter.
        editors->ClearMark(open, index);
        off = IsSameFileName(slot.FileName, frameFile) && hasCaret && slot.Line == line;
    }
    if (off) {
        slot = TGlobalBookmark();
        MarkProjectModified();
        Changed(index);
        return;
    }
    if (!hasCaret) return;
    // One mark per line: a slot already on the caret line gives it up.
    for (int i = 0; i < GlobalBookmarkCount; ++i) {
        TGlobalBookmark& other = slots[size_t(i)];
        if (i == index || !other.IsSet() || !IsSameFileName(other.FileName, frameFile) || other.Line != line) continue;
        editors->ClearMark(frame, i);
        other = TGlobalBookmark();
        Changed(i);
    }
    slot.FileName = frameFile;
    slot.Column = slot.SavedColumn = column;
    slot.Line = slot.SavedLine = line;
    editors->SetMark(frame, index, column, line);
    MarkProjectModified();
    Changed(index);
}

void ToggleFirstFreeGlobalBookmark(TCustomChildFrame* frame) {
    const int free = FirstFreeGlobalBookmark();
    if (free >= 0) ToggleGlobalBookmark(frame, free);
}

void UpdateGlobalBookmark(int index) {
    if (!InRange(index)) return;
    TGlobalBookmark& slot = slots[size_t(index)];
    if (TCustomChildFrame* frame = FrameOf(slot.FileName)) {
        int column = 0, line = 0;
        // Without a mark the last known position stays. The saved position is not touched here.
        if (editors->GetMark(frame, index, column, line)) {
            slot.Column = column;
            slot.Line = line;
        }
    }
    // Reported even when nothing changed or the slot is empty; LoadGlobalBookmarks relies on this.
    Changed(index);
}

void UpdateAllGlobalBookmarks() {
    for (int i = 0; i < GlobalBookmarkCount; ++i) UpdateGlobalBookmark(i);
}

void ClearGlobalBookmarks(bool clearEditors) {
    for (int i = 0; i < GlobalBookmarkCount; ++i) {
        // Must come before the reset, as ClearMarkOf finds the frame by the slot's file name.
        if (clearEditors && slots[size_t(i)].IsSet()) ClearMarkOf(i);
        const bool was = slots[size_t(i)].IsSet();
        slots[size_t(i)] = TGlobalBookmark();
        if (was) Changed(i);
    }
}

void RemoveDocumentGlobalBookmarks(TCustomChildFrame* frame) {
    if (!frame) return;
    const std::string fileName = frame->GetFileName();
    for (int i = 0; i < GlobalBookmarkCount; ++i) {
        TGlobalBookmark& slot = slots[size_t(i)];
        if (!slot.IsSet() || !IsSameFileName(slot.FileName, fileName)) continue;
        // The editor interface is asked first whether the frame is an editor, since the frame
        // comes from the caller and not from FrameOf.
        if (editors && editors->IsEditorFrame(frame)) editors->ClearMark(frame, i);
        slot = TGlobalBookmark();
        MarkProjectModified();
        Changed(i);
    }
}

void GlobalBookmarksDocumentSaved(const std::string& fileName) {
    for (int i = 0; i < GlobalBookmarkCount; ++i) {
        TGlobalBookmark& slot = slots[size_t(i)];
        if (!slot.IsSet() || !IsSameFileName(slot.FileName, fileName)) continue;
        MarkProjectModified();
        // The mark's present position must be fetched before it is copied to the saved pair, which
        // would otherwise miss the moves since the last update.
        UpdateGlobalBookmark(i);
        slot.SavedColumn = slot.Column;
        slot.SavedLine = slot.Line;
    }
}

void GlobalBookmarksDocumentReloaded(const std::string& fileName) {
    TCustomChildFrame* frame = FrameOf(fileName);
    if (!frame) return;
    for (int i = 0; i < GlobalBookmarkCount; ++i) {
        TGlobalBookmark& slot = slots[size_t(i)];
        if (!slot.IsSet() || !IsSameFileName(slot.FileName, fileName)) continue;
        editors->ClearMark(frame, i);
        slot.Column = slot.SavedColumn;
        slot.Line = slot.SavedLine;
        editors->SetMark(frame, i, slot.Column, slot.Line);
        Changed(i);
    }
}

void RenameGlobalBookmarksFile(const std::string& oldName, const std::string& newName) {
    if (oldName.empty() || newName.empty()) return;
    for (int i = 0; i < GlobalBookmarkCount; ++i) {
        TGlobalBookmark& slot = slots[size_t(i)];
        if (!slot.IsSet() || !IsSameFileName(slot.FileName, oldName) || slot.FileName == newName) continue;
        slot.FileName = newName;
        MarkProjectModified();
        Changed(i);
    }
}

void SaveGlobalBookmarks(TJSONConfig& config, const std::string& projectFileName) {
    // Old entries go first; otherwise cleared slots would come back at the next load.
    config.DeletePath("/bookmarks");
    const std::string base = IncludeTrailingPathDelimiter(GetFileDir(projectFileName));
    bool any = false;
    for (int i = 0; i < GlobalBookmarkCount; ++i) {
        const TGlobalBookmark& slot = slots[size_t(i)];
        if (!slot.IsSet() || !CheckFileExists(slot.FileName)) continue;
        any = true;
        // The order is file, line, column, with the file made relative to the project's directory.
        // The saved position is written because the file on disk does not hold unsaved edits.
        config.WriteString("/bookmarks/" + std::to_string(i), MakeRelativeUrl(slot.FileName, base, 64) + "," +
                                                                  std::to_string(slot.SavedLine) + "," +
                                                                  std::to_string(slot.SavedColumn));
    }
    (void)any;
}

void LoadGlobalBookmarks(TJSONConfig& config, const std::string& projectFileName) {
    // Cleared without a call to Changed; UpdateAllGlobalBookmarks at the end reports each slot,
    // the emptied ones too.
    for (TGlobalBookmark& slot : slots) slot = TGlobalBookmark();
    const std::string base = IncludeTrailingPathDelimiter(GetFileDir(projectFileName));
    config.PushKey();
    if (config.TryOpenKey("/bookmarks", false)) {
        for (const auto& [name, value] : config.ReadMemberValues()) {
            int index = -1;
            // ParseInt accepts surrounding spaces, so the comparison with the trimmed name is what
            // rejects them.
            if (!ParseInt(name, index) || !InRange(index) || Trim(name) != name) continue;
            std::vector<std::string> parts;
            size_t start = 0;
            for (;;) {
                const size_t comma = value.find(',', start);
                // The value a,12,3 has commas at 1 and 4 and splits into a, 12 and 3. One part is
                // pushed even for an empty value, so parts[0] exists.
                parts.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            const std::string file = ResolvePathOrUrl(parts[0], base);
            if (parts[0].empty() || !CheckFileExists(file)) continue;
            int line = 0, column = 0;
            // Both numbers are parsed before the slot is touched, so a bad entry leaves it as it
            // was. Parts after the third are ignored.
            if (parts.size() < 3 || !ParseInt(parts[1], line) || !ParseInt(parts[2], column)) continue;
            TGlobalBookmark& slot = slots[size_t(index)];
            slot.FileName = file;
            slot.Line = slot.SavedLine = line;
            slot.Column = slot.SavedColumn = column;
        }
    }
    config.PopKey();
    UpdateAllGlobalBookmarks();
}

std::string GetBookmarkCaption(const std::string& name, int index) {
    std::string caption = name + " " + std::to_string(index);
    TGlobalBookmark b = GetGlobalBookmark(index);
    if (b.IsSet())
        caption += ": " + GetFileName(b.FileName) + " (" + std::to_string(b.Line) + ", " + std::to_string(b.Column) + ")";
    return caption;
}

}  // namespace orvik
