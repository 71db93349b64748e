/*
 * Gathers small helpers that mostly work on their arguments alone, plus a few pieces of
 * process-wide state. The command-line parameters, the message hooks and the resource store each
 * have their own mutex, while the tick hook and the state flags are atomics. Hooks and folder
 * names are copied under the lock and used after it is released, so no lock is held during a
 * callback or a file read. Message functions go to an installed hook or else to standard error.
 * Resource lookups try registered memory first and then the module's folder.
 */
#include "foundation/core/helpers.h"
#include "foundation/core/caught.h"
#include "foundation/core/tick_hook.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <unordered_set>

#include "foundation/files/atomic_file.h"
#include "foundation/core/base.h"
#include "foundation/lists/string_lists.h"
#include "foundation/lists/thread_lists.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"

namespace orvik {

std::atomic<uint16_t> AppState{0};

namespace {
std::atomic<uint64_t (*)()> gTickHook{nullptr};
}  // namespace

void SetTickCountTestHook(uint64_t (*hook)()) { gTickHook.store(hook); }

// A hook, once set, replaces the clock for every caller. Otherwise seconds and nanoseconds are cut
// to whole milliseconds: 12 s and 345999999 ns give 12345.
uint64_t GetTickCount64Safe() {
    if (auto hook = gTickHook.load(std::memory_order_relaxed)) return hook();
    timespec ts{};
    // Counts also while the machine sleeps, like a tick count since the system started.
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// ---- command line ----

namespace {
std::mutex GCmdLineMutex;
// A separate flag is needed because an empty parameter list is a valid result and must not cause
// another read.
bool GCmdLineSet = false;
std::vector<std::string> GCmdLineParams;

// The kernel ends each argument in this file with a zero byte, so reading up to '\0' keeps spaces
// and empty arguments intact. The first entry is the program name and is dropped. If the file
// can't be opened, the list is empty.
std::vector<std::string> ReadOwnCmdLine() {
    std::vector<std::string> params;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    bool first = true;
    while (std::getline(in, arg, '\0')) {
        if (!first) params.push_back(arg);
        first = false;
    }
    return params;
}

// Folds only A to Z, so the result doesn't depend on the locale; bytes of multi-byte UTF-8
// characters must match exactly.
bool AsciiStartsWith(const std::string& s, const std::string& prefix, bool caseSensitive) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (!caseSensitive) {
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        }
        if (a != b) return false;
    }
    return true;
}
}  // namespace

void SetCmdLineParams(int argc, const char* const* argv) {
    std::lock_guard<std::mutex> lock(GCmdLineMutex);
    GCmdLineParams.clear();
    // Starts at 1 to leave out the program name; a null entry becomes an empty parameter, so the
    // positions of the others stay the same.
    for (int i = 1; i < argc; ++i) GCmdLineParams.emplace_back(argv[i] ? argv[i] : "");
    GCmdLineSet = true;
}

// The first call without earlier SetCmdLineParams reads the process's command line and keeps it.
// The result is a copy, so callers can use it without the lock.
std::vector<std::string> GetCmdLineParams() {
    std::lock_guard<std::mutex> lock(GCmdLineMutex);
    if (!GCmdLineSet) {
        GCmdLineParams = ReadOwnCmdLine();
        GCmdLineSet = true;
    }
    return GCmdLineParams;
}

// The first matching parameter wins. The name must include any leading dash, since the comparison
// starts at the parameter's first character.
bool FindCmdLineSwitch(const std::string& name, std::string& value, const std::vector<std::string>& params) {
    value.clear();
    for (const std::string& p : params) {
        if (!AsciiStartsWith(p, name, CmdLineSwitchCaseSensitive)) continue;
        if (p.size() == name.size()) return true;
        // Only the separator may follow the name: for "-log", the parameter "-logfile" is passed
        // over, while "-log:a:b" gives the value "a:b". After "-log:" the value is empty, just as
        // for a plain "-log".
        if (p[name.size()] == CmdLineSwitchValueSep) {
            value = p.substr(name.size() + 1);
            return true;
        }
    }
    return false;
}

bool FindCmdLineSwitch(const std::string& name, std::string& value) {
    return FindCmdLineSwitch(name, value, GetCmdLineParams());
}

bool HasCmdLineSwitch(const std::string& name) {
    std::string value;
    return FindCmdLineSwitch(name, value);
}

// ---- string arrays ----

int AddToStrArray(TStrArray& a, const std::string& s) {
    a.push_back(s);
    return static_cast<int>(a.size()) - 1;
}

void InsertToStrArray(TStrArray& a, int index, const std::string& s) {
    index = std::clamp(index, 0, static_cast<int>(a.size()));
    a.insert(a.begin() + index, s);
}

void DeleteFromStrArray(TStrArray& a, int index) {
    if (index >= 0 && index < static_cast<int>(a.size())) a.erase(a.begin() + index);
}

// The set holds lower-cased copies while the kept items retain their own spelling: "Abc", "x",
// "ABC" becomes "Abc", "x". The key is made before the item is moved from, and the array is
// replaced only at the end.
void RemoveDuplicatesFromStrArray(TStrArray& a) {
    std::unordered_set<std::string> seen;
    TStrArray kept;
    kept.reserve(a.size());
    for (std::string& s : a)
        if (seen.insert(LowerCaseUTF8(s)).second) kept.push_back(std::move(s));
    a = std::move(kept);
}

// Without caseSensitive the array must be sorted by upper-cased text, as this search compares it.
// That matters for characters between the two letter ranges: "AB" comes before "A_" here, but
// lower-cased order would reverse them. With several equal items, the position found may be that
// of any of them.
bool FindInSortedStrArray(int& index, const std::string& s, bool caseSensitive, const TStrArray& a) {
    const std::string key = caseSensitive ? s : UpperCaseUTF8(s);
    int lo = 0, hi = static_cast<int>(a.size()) - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = caseSensitive ? a[mid].compare(key) : UpperCaseUTF8(a[mid]).compare(key);
        if (c < 0) {
            lo = mid + 1;
        } else if (c > 0) {
            hi = mid - 1;
        } else {
            index = mid;
            return true;
        }
    }
    // Everything before lo is smaller than the key and everything from lo on is greater, so
    // inserting here keeps the order. An empty array gives 0.
    index = lo;
    return false;
}

int IndexOfStrInArray(const std::string& s, int flags, const TStrArray& a) {
    // safSorted is decided first, so safFileNames has no effect together with it. On a miss the
    // search leaves the insertion point in index, which must not be returned in place of -1.
    if (flags & safSorted) {
        int index = -1;
        return FindInSortedStrArray(index, s, (flags & safCaseSensitive) != 0, a) ? index : -1;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // The file-name comparison takes precedence over safCaseSensitive when both are given.
        bool same = (flags & safFileNames)       ? IsSameFileName(a[i], s)
                    : (flags & safCaseSensitive) ? a[i] == s
                                                 : SameTextUTF8(a[i], s);
        if (same) return static_cast<int>(i);
    }
    return -1;
}

void StrToStrArray(TStrArray& a, const std::string& text, char delimiter, int flags) {
    a.clear();
    if (text.empty()) return;
    TStringList list;
    // Repeated items must survive the trip through the list, so duplicates are accepted before the
    // text is set.
    list.Duplicates = TDuplicates::dupAccept;
    list.Delimiter = delimiter;
    list.StrictDelimiter = true;
    // Bit 1 only chooses the comparison; without bit 0 nothing is sorted and the items keep the
    // order of the text.
    list.SetCaseSensitive((flags & 2) != 0);
    list.SetDelimitedText(text);
    if (flags & 1) list.Sort();
    StringsToStrArray(a, list);
}

// Sorting happens in a temporary list, so the caller's array keeps its order.
std::string StrArrayToStr(char delimiter, int flags, const TStrArray& a) {
    TStringList list;
    list.Duplicates = TDuplicates::dupAccept;
    list.Delimiter = delimiter;
    list.StrictDelimiter = true;
    list.SetCaseSensitive((flags & 2) != 0);
    StrArrayToStrings(list, false, a);
    if (flags & 1) list.Sort();
    return list.GetDelimitedText();
}

void StrArrayToStrings(TStringList& strings, bool withIndexObjects, const TStrArray& a) {
    strings.Clear();
    for (size_t i = 0; i < a.size(); ++i)
        strings.AddObject(a[i], withIndexObjects ? IntToObj(static_cast<std::intptr_t>(i)) : nullptr);
}

void StringsToStrArray(TStrArray& a, const TStringList& strings) {
    a.clear();
    a.reserve(strings.Count());
    for (int i = 0; i < strings.Count(); ++i) a.push_back(strings.Get(i));
}

// ---- integer arrays ----

int AddIntToArray(TIntArray& a, int32_t value) {
    a.push_back(value);
    return static_cast<int>(a.size()) - 1;
}

int InsertIntToArray(TIntArray& a, int index, int32_t value) {
    index = std::clamp(index, 0, static_cast<int>(a.size()));
    a.insert(a.begin() + index, value);
    return index;
}

void DeleteFromIntArray(TIntArray& a, int index) {
    if (index >= 0 && index < static_cast<int>(a.size())) a.erase(a.begin() + index);
}

int IndexOfIntInArray(const TIntArray& a, int32_t value) {
    auto it = std::find(a.begin(), a.end(), value);
    return it == a.end() ? -1 : static_cast<int>(it - a.begin());
}

int RemoveIntFromArray(TIntArray& a, int32_t value) {
    int index = IndexOfIntInArray(a, value);
    if (index >= 0) a.erase(a.begin() + index);
    return index;
}

int AddIntToArrayUnique(TIntArray& a, int32_t value) {
    int index = IndexOfIntInArray(a, value);
    return index >= 0 ? index : AddIntToArray(a, value);
}

// lower_bound gives the first position whose item is not below value, so equal items yield the
// first of them. For 1, 3, 5 the value 4 gives false and index 2.
bool FindInSortedIntArray(const TIntArray& a, int32_t value, int& index) {
    auto it = std::lower_bound(a.begin(), a.end(), value);
    index = static_cast<int>(it - a.begin());
    return it != a.end() && *it == value;
}

// A value already present is not inserted again, so an array built only through this function
// stays ascending and without duplicates.
int AddIntToSortedArray(TIntArray& a, int32_t value) {
    int index = 0;
    if (!FindInSortedIntArray(a, value, index)) a.insert(a.begin() + index, value);
    return index;
}

namespace {
// Sorts a[l..r] by partitioning around a middle item, recursing into the left part and looping
// over the right. The comparison receives positions rather than values, so the pivot has to be
// tracked by its index. The scans have no bounds check and stop only at an item not below or not
// above the pivot; compare must therefore be a consistent order that returns 0 for an item against
// itself.
void QuickSortInts(TIntArray& a, int l, int r, const TIntArrayCompare& compare, void* data) {
    auto cmp = [&](int i, int j) { return compare ? compare(i, j, data, a) : (a[i] < a[j] ? -1 : a[i] > a[j]); };
    int i;
    do {
        i = l;
        int j = r;
        int p = l + (r - l) / 2;
        do {
            while (cmp(i, p) < 0) ++i;
            while (cmp(j, p) > 0) --j;
            if (i <= j) {
                // For 3, 1, 2 the pivot is the 1 at index 1. The first swap exchanges indexes 0
                // and 1, giving 1, 3, 2, and p becomes 0; left at 1, it would make the next
                // comparisons run against the 3.
                if (i != j) std::swap(a[i], a[j]);
                // The pivot is followed by index, so it moves with a swap.
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j) QuickSortInts(a, l, j, compare, data);
        // The right part starts at i and is handled by the next round. This is why i is declared
        // outside the loop: the closing condition still needs it.
        l = i;
    } while (i < r);
}
}  // namespace

void SortIntArray(TIntArray& a, const TIntArrayCompare& compare, void* data) {
    // Fewer than two items need no sorting, and the check keeps r from being -1 for an empty
    // array.
    if (a.size() >= 2) QuickSortInts(a, 0, static_cast<int>(a.size()) - 1, compare, data);
}

// Fills the existing items and never resizes, so the caller sets the length first: three items
// with start 10 and step 5 become 10, 15, 20. The sum is formed in 64 bits, and only the result is
// narrowed.
void FillIntArraySequence(TIntArray& a, int32_t start, int32_t step) {
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<int32_t>(start + static_cast<int64_t>(i) * step);
}

void CopyIntArray(TIntArray& dest, const TIntArray& source) { dest = source; }

std::string IntArrayToStr(const TIntArray& a) {
    std::string s;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i) s += ',';
        s += std::to_string(a[i]);
    }
    return s;
}

void StrToIntArray(TIntArray& a, const std::string& text) {
    a.clear();
    size_t start = 0;
    // The bound includes the end of the text so that a last part after a comma is still visited.
    // After that part, start becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string part = text.substr(start, comma - start);
        size_t b = part.find_first_not_of(" \t\r\n");
        size_t e = part.find_last_not_of(" \t\r\n");
        int32_t v = 0;
        // A blank part has no first character to find and is skipped, as is one that doesn't
        // parse: "1, x,,3" gives 1 and 3.
        if (b != std::string::npos && TryParseInt(part.substr(b, e - b + 1), v)) a.push_back(v);
        start = comma + 1;
    }
}

// ---- flags, choices and numbers ----

void IncludeFlags(uint32_t& flags, uint32_t mask) { flags |= mask; }
// Setting the mask bits first makes the XOR clear them whether or not they were set: flags 5 with
// mask 6 become 7, then 1.
void ExcludeFlags(uint32_t& flags, uint32_t mask) { flags = (flags | mask) ^ mask; }

// A partly set mask counts as set and is cleared: flags 1 with mask 3 become 0, not 3.
uint32_t ToggleFlags(uint32_t& flags, uint32_t mask) {
    if (flags & mask)
        ExcludeFlags(flags, mask);
    else
        IncludeFlags(flags, mask);
    return flags;
}

void SetFlagBits(uint32_t& flags, uint32_t mask, bool on) {
    if (on)
        IncludeFlags(flags, mask);
    else
        ExcludeFlags(flags, mask);
}

uint32_t FlagsWithout(uint32_t a, uint32_t b) { return a & ~b; }
uint32_t FlagsSetOrClear(uint32_t a, uint32_t b, bool on) { return on ? (a | b) : (a & ~b); }
int IfThenInt(bool cond, int a, int b) { return cond ? a : b; }
std::string IfThenStr(bool cond, const std::string& a, const std::string& b) { return cond ? a : b; }
bool SameMethod(const TMethod& a, const TMethod& b) { return a.Code == b.Code && a.Data == b.Data; }

std::string IntToStrSafe(int64_t value) { return std::to_string(value); }

// value is written only on success, so a caller's earlier content survives a failure. Blanks are
// not skipped; "2147483648" fails as out of range.
bool TryParseInt(const std::string& s, int32_t& value) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') {  // from_chars takes "-" but not "+"
        ++b;
        // Without this check "+-5" would be read as -5 once the plus is skipped.
        if (b != e && *b == '-') return false;
    }
    if (b == e) return false;
    int32_t v = 0;
    auto [ptr, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || ptr != e) return false;
    value = v;
    return true;
}

int32_t StrToIntDefault(const std::string& s, int32_t def) {
    int32_t v = 0;
    return TryParseInt(s, v) ? v : def;
}

// ---- text points ----

bool PointInTextRange(const TPoint& p, const TPoint& begin, const TPoint& end) {
    if (p.Y > begin.Y && p.Y < end.Y) return true;
    // On a single line both columns apply at once, so this case must come before the tests that
    // look at one end only.
    if (begin.Y == end.Y) return p.Y == begin.Y && p.X >= begin.X && p.X <= end.X;
    if (p.Y == begin.Y) return p.X >= begin.X;
    if (p.Y == end.Y) return p.X <= end.X;
    return false;
}

bool SamePoint(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }

// ---- messages ----

namespace {
// Guards all the hooks below. It is not recursive, so calling a hook while holding it would
// deadlock as soon as that hook showed another message or installed a hook.
std::mutex GHookMutex;
TConfirmBoxHook GConfirmHook;
TErrorBoxHook GErrorHook;
TInfoBoxHook GInfoHook;
TErrorLogHook GErrorLogHook;

void LogText(const std::string& kind, const std::string& text) {
    std::fprintf(stderr, "orvik: %s: %s\n", kind.c_str(), text.c_str());
}
}  // namespace

void SetConfirmBoxHook(TConfirmBoxHook hook) {
    std::lock_guard<std::mutex> lock(GHookMutex);
    GConfirmHook = std::move(hook);
}

void SetErrorBoxHook(TErrorBoxHook hook) {
    std::lock_guard<std::mutex> lock(GHookMutex);
    GErrorHook = std::move(hook);
}

void SetInfoBoxHook(TInfoBoxHook hook) {
    std::lock_guard<std::mutex> lock(GHookMutex);
    GInfoHook = std::move(hook);
}

TInfoBoxHook GetInfoBoxHook() {
    std::lock_guard<std::mutex> lock(GHookMutex);
    return GInfoHook;
}

// The hook runs on the calling thread, on a copy. Replacing the hook meanwhile therefore doesn't
// disturb a call in progress, but the old hook may still be running after the setter returns.
bool ShowConfirmBox(const std::string& message, bool yesNo) {
    TConfirmBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(GHookMutex);
        hook = GConfirmHook;
    }
    if (hook) return hook(message, yesNo);
    // Nobody can answer: the question is logged and answered with No / Cancel.
    LogText(yesNo ? "question (answered No)" : "question (answered Cancel)", message);
    return false;
}

bool ShowConfirmBoxFmt(const std::string& fmt, const std::vector<std::string>& args, bool yesNo) {
    return ShowConfirmBox(FormatText(fmt, args), yesNo);
}

void ShowErrorBox(const std::string& message, const std::string& caption) {
    TErrorBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(GHookMutex);
        hook = GErrorHook;
    }
    if (hook)
        hook(message, caption);
    else
        LogText(caption.empty() ? "Error" : caption, message);
}

void SetErrorLogHook(TErrorLogHook hook) {
    std::lock_guard<std::mutex> lock(GHookMutex);
    GErrorLogHook = std::move(hook);
}

// Has its own hook, separate from the error box, so logging a fault doesn't open a message box
// unless the installed hook does so.
void LogError(const std::string& text) {
    TErrorLogHook hook;
    {
        std::lock_guard<std::mutex> lock(GHookMutex);
        hook = GErrorLogHook;
    }
    if (hook)
        hook(text);
    else
        LogText("error log", text);
}

// Rethrowing the current exception is the way to get at its type and message without the caller
// passing it in. The inner handlers catch it again, so it doesn't leave this function that way.
// Outside a catch block there is no current exception, and the default text is logged.
void LogCaught(const std::string& where) {
    std::string what = "an unknown exception";
    if (std::exception_ptr caught = std::current_exception()) {
        try {
            std::rethrow_exception(caught);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            // Not a standard exception: the default text says so.
        }
    }
    LogError(where + ": " + what);
}

void ShowErrorBoxFmt(const std::string& fmt, const std::vector<std::string>& args) {
    ShowErrorBox(FormatText(fmt, args), std::string());
}

std::string GetOSErrorMessage(int code) {
    char buf[256];
    // GNU strerror_r returns the text, which may or may not be in buf.
    return std::string(strerror_r(code, buf, sizeof buf));
}

// errno belongs to the calling thread and may be changed by later library calls, so this must be
// called directly after the failing one.
std::string GetLastOSErrorMessage() { return GetOSErrorMessage(errno); }

void ShowLastOSError() { ShowErrorBox(GetLastOSErrorMessage()); }

std::string GetExceptionMessage(const std::exception& e) { return e.what(); }

void ShowExceptionBox(const std::exception& e) { ShowErrorBox(GetExceptionMessage(e)); }

// ---- resources ----

namespace {
struct ResourceStore {
    std::mutex Mutex;
    std::map<std::pair<std::string, std::string>, std::string> Data;  // (module, upper-cased name)
    std::map<std::string, std::string> Folders;
};

// The store is built on first use, and C++ makes that initialization thread-safe. Resources can
// thus be registered from static initializers in other source files, whatever their order.
ResourceStore& Resources() {
    static ResourceStore store;
    return store;
}

std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A resource name is a plain name, never a path into another folder.
bool ValidResourceName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A registered resource hides a file of the same name. Registered names ignore ASCII case, while
// the file is looked up with the name exactly as given, so on a case-sensitive file system its
// spelling matters. The module name is compared exactly in both places.
bool FindResource(const std::string& name, const std::string& module, std::string& data) {
    if (!ValidResourceName(name)) return false;
    std::string folder;
    {
        ResourceStore& r = Resources();
        std::lock_guard<std::mutex> lock(r.Mutex);
        auto it = r.Data.find({module, UpperAscii(name)});
        if (it != r.Data.end()) {
            data = it->second;
            return true;
        }
        auto f = r.Folders.find(module);
        if (f == r.Folders.end()) return false;
        // The folder is copied so that the file can be read after the lock is gone; a slow disk
        // then doesn't hold up other lookups.
        folder = f->second;
    }
    return ReadFileBytes(folder + "/" + name, data);
}
}  // namespace

void RegisterResource(const std::string& name, std::string data, const std::string& module) {
    ResourceStore& r = Resources();
    std::lock_guard<std::mutex> lock(r.Mutex);
    // Registering the same module and name again replaces the data, also when only the ASCII case
    // of the name differs.
    r.Data[{module, UpperAscii(name)}] = std::move(data);
}

void SetResourceFolder(const std::string& folder, const std::string& module) {
    ResourceStore& r = Resources();
    std::lock_guard<std::mutex> lock(r.Mutex);
    r.Folders[module] = folder;
}

// The two failures are told apart: a resource that can't be found or read throws before the target
// file is touched, while a failed write returns false.
bool SaveResourceToFile(const std::string& name, const std::string& fileName, const std::string& module) {
    std::string data;
    if (!FindResource(name, module, data)) throw Exception("Resource " + name + " not found");
    return WriteFileAtomic(fileName, data);
}

bool LoadResourceString(const std::string& name, std::string& text, const std::string& module) {
    // Cleared first so that a name that isn't found doesn't leave the caller with earlier text.
    text.clear();
    return FindResource(name, module, text);
}

}  // namespace orvik
