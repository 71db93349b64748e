// Find in files without a window: the files of a search (the project's, the open documents', a
// folder tree's), the search target over a loaded file's bytes (the editor's own search rules),
// the location keys and display texts of matches, and the worker that searches the files from the
// last listed to the first and hands each file's matches to its results page in batches.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "documents/search/search_replace.h"
#include "foundation/threads/thread.h"
#include "ui/findinfiles/search_page_state.h"

namespace orvik {

// The "Where" choice.
inline constexpr uint8_t fwProject = 0;
inline constexpr uint8_t fwOpenFiles = 1;
inline constexpr uint8_t fwDirectory = 2;

struct TFindScope {
    uint8_t Where = fwOpenFiles;
    std::string Dir;
    std::string Mask;  // masks separated by ";"
    bool SubDirs = true;
};

// What the file collection reads of the main window: the open documents' file names matching
// masks. Unset: none.
struct TFindFileSources {
    std::function<std::vector<std::string>(const std::string& masks)> OpenFiles;
};
TFindFileSources& FindFileSources();

// The files of Scope, in list order. Empty: "No files found" is shown and the result is false.
bool CollectFindFiles(const TFindScope& scope, std::vector<std::string>& files);

// "file #1 line:column" (both from 1, the column in bytes).
std::string MakeFindLocationKey(const std::string& fileName, int line, int column);
// "line:column", four blanks, and up to 200 characters of the line: from its first character for a
// column up to 30, else from its 30th (characters counted in UTF-8).
std::string MakeFindMatchDisplay(int line, int column, std::string_view lineText);
// "n%" of (Handled + 1) of Count, rounded to the nearest (halves to even).
std::string FindProgressText(int handled, int count);

// One match as the page shows it.
struct TFindMatchNode {
    std::string Display;
    std::string Key;
};

// A headless search target over a file's bytes: every match is reported (and skipped) or, while
// the page's stop flag is set, the search is cancelled.
class TFindInFileSynEdit : public ISearchTarget {
public:
    std::string FileName;
    std::string TextBuf;
    std::shared_ptr<TSearchPageState> State;
    // Called for each match: line and column from 1 (the column in bytes) and the line's text.
    std::function<void(int line, int column, std::string_view lineText)> OnMatch;

    std::string_view Text() override { return TextBuf; }
    void GetSelection(size_t& start, size_t& end) override { start = end = 0; }
    bool ReadOnly() override { return false; }
    std::string WordDelimiters() override;
    void Select(size_t, size_t, bool) override {}
    void BeginEdit() override {}
    void EndEdit() override {}
    void Replace(size_t, size_t, std::string_view) override {}
    int ConfirmReplace(std::string_view searchText, std::string_view replaceText, size_t pos) override;
    // Set for a binary file: its first match cancels the search and is only recorded.
    bool Binary = false;
    bool BinaryMatched = false;
    // Resets the line counting for a new text.
    void Reset();

private:
    size_t FLinePos = 0;  // start of line FLine
    int FLine = 1;
};

// The options a worker searches with: the user's (case, whole words, regular expressions) plus
// the whole text, replace all with a prompt at each match, continue from the start, replace.
inline constexpr TSynSearchOptions FindInFilesAddedFlags = 0x8C8 | 0x20;

// Where a worker's results go, called on the main thread only (queued, never waited for).
class IFindInFilesResults {
public:
    virtual ~IFindInFilesResults() = default;
    // The page for the search, marked running; State is the stop flag the page sets.
    virtual void StartPage(const std::string& searchText, const std::shared_ptr<TSearchPageState>& state) = 0;
    // Matches of FileName; NewFile: the first batch of that file (a file node is made).
    virtual void AddMatches(const std::string& fileName, bool newFile, const std::vector<TFindMatchNode>& matches) = 0;
    // A file that could not be read, or a binary file with a match: listed with the reason.
    virtual void AddUnreadable(const std::string& fileName, const std::string& reason) = 0;
    // A file the replace pass could not change (read-only, not opened): listed with the reason
    // and counted apart.
    virtual void AddNotChanged(const std::string& fileName, const std::string& reason) {}
    virtual void Finished(bool stopped, int processed) = 0;
};

// The progress a page shows at idle time: read and written under the shared-variable lock.
struct TFindProgress {
    std::string Progress;
    int Processed = 0;
};

// What is left for the replace pass once the search has ended: the files with matches, in list
// order, and the search.
struct TFindReplaceJob {
    std::vector<std::string> Files;
    TSynSearchOptions Flags = 0;
    std::string SearchText;
    std::string ReplaceText;
    bool Replace = false;
    bool Stopped = false;
};

class TFindInFileThread : public TThread {
public:
    TFindInFileThread(std::vector<std::string> files, TSynSearchOptions flags, std::string searchText,
                      std::string replaceText, bool replace, std::shared_ptr<IFindInFilesResults> results);
    ~TFindInFileThread() override;

    std::vector<std::string> Files;
    TSynSearchOptions Flags;
    std::string SearchText;
    std::string ReplaceText;
    bool Replace;
    std::atomic<bool> Stopped{false};
    std::shared_ptr<TSearchPageState> State;
    std::shared_ptr<TFindProgress> Progress;
    // Texts to search in place of the files' (open documents with unsaved changes).
    std::map<std::string, std::string> Texts;
    // On the main thread after Finished, unless the program terminates.
    std::function<void(const TFindReplaceJob& job)> OnDone;

protected:
    void Execute() override;

private:
    std::shared_ptr<IFindInFilesResults> FResults;
};

// A file whose first block holds a NUL byte is binary (unless a byte-order mark says UTF-16):
// searched for a match only, listed once with rsBinaryFileSkipped, and never replaced in. Only its
// first block is loaded ahead; the search reads the rest a block of FindBinaryBlockBytes at a time
// and stops at the first match, so that a large executable is never held whole.
inline constexpr size_t FindBinaryProbeBytes = 32 * 1024;
inline constexpr size_t FindBinaryBlockBytes = 1024 * 1024;
bool LooksBinary(std::string_view bytes);
inline constexpr const char* rsBinaryFileSkipped = "binary file skipped";
// Why the replace pass left a file's matches as they were.
inline constexpr const char* rsReadOnlyNotChanged = "read-only file: not changed";
inline constexpr const char* rsCannotOpenNotChanged = "cannot be opened: not changed";

// Test support: called on the worker after each file (its position from the end, 0 first).
extern std::function<void(int handled)> FindInFilesTestHook;
// Milliseconds a file's matches may wait before they go to the page.
inline constexpr int FindBatchIntervalMs = 50;

}  // namespace orvik
