// Small general helpers: the program-wide state flags, a 64-bit tick count, command-line switches,
// string and integer arrays, flag words, numbers, text points, message boxes with replaceable
// hooks, and the program's named raw-data resources.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/types.h"

namespace orvik {

class TStringList;
struct TMethod;

// ---- application state ----

// One set of state flags for the whole program; read from any thread without a lock.
extern std::atomic<uint16_t> AppState;
inline constexpr uint16_t asProjectOpen = 0x02;       // a project is open
inline constexpr uint16_t asStarted = 0x04;           // start-up finished (first idle moment)
inline constexpr uint16_t asMainFormUp = 0x08;        // the main window is up, or this process serves tool requests
inline constexpr uint16_t asCloseQuery = 0x10;        // the main window asks whether it may close
inline constexpr uint16_t asTerminating = 0x20;       // the program is ending
inline constexpr uint16_t asClosingForGood = 0x40;    // the main window closes for good
inline constexpr uint16_t asProjectOpening = 0x80;    // a project is being opened
inline constexpr uint16_t asCommandLineMode = 0x100;  // a command-line command runs: no dialogs

// Milliseconds since the system started (monotonic).
uint64_t GetTickCount64Safe();

// ---- command line ----

// The separator between a switch and its value, and whether switch names are case-sensitive.
inline constexpr char CmdLineSwitchValueSep = ':';
inline constexpr bool CmdLineSwitchCaseSensitive = false;

// The program's parameters (without the program name). Until SetCmdLineParams is called they
// are read from the process's own command line.
void SetCmdLineParams(int argc, const char* const* argv);
std::vector<std::string> GetCmdLineParams();

// True when a parameter is Name exactly (Value empty) or Name + ":" + Value. Names compare
// case-insensitively (ASCII). The first form searches the program's parameters.
bool FindCmdLineSwitch(const std::string& name, std::string& value);
bool FindCmdLineSwitch(const std::string& name, std::string& value, const std::vector<std::string>& params);
bool HasCmdLineSwitch(const std::string& name);

// ---- string arrays ----

using TStrArray = std::vector<std::string>;

int AddToStrArray(TStrArray& a, const std::string& s);
// Index is clamped to 0..size.
void InsertToStrArray(TStrArray& a, int index, const std::string& s);
void DeleteFromStrArray(TStrArray& a, int index);
// Keeps the first of every group of items that are equal without regard to case, in their order.
void RemoveDuplicatesFromStrArray(TStrArray& a);
// Flags for IndexOfStrInArray.
inline constexpr int safSorted = 1;         // A is sorted: binary search (safCaseSensitive applies)
inline constexpr int safCaseSensitive = 2;  // byte comparison
inline constexpr int safFileNames = 4;      // the file-name comparison
// Index of S in A, or -1.
int IndexOfStrInArray(const std::string& s, int flags, const TStrArray& a);
// Binary search over A sorted by byte order (of the upper-cased texts unless CaseSensitive):
// true with the position, else false with the insertion point.
bool FindInSortedStrArray(int& index, const std::string& s, bool caseSensitive, const TStrArray& a);
// Splits Text at Delimiter only (double-quoted parts unquoted); empty Text gives no items.
// Flags bit 0 sorts, bit 1 sorts case-sensitively.
void StrToStrArray(TStrArray& a, const std::string& text, char delimiter, int flags);
// The items as delimited text, quoted where needed; sorted with flags bit 0.
std::string StrArrayToStr(char delimiter, int flags, const TStrArray& a);
// Clears Strings and adds the items; with WithIndexObjects the object of item i is the number i.
void StrArrayToStrings(TStringList& strings, bool withIndexObjects, const TStrArray& a);
void StringsToStrArray(TStrArray& a, const TStringList& strings);

// ---- integer arrays (TIntArray is in core/types.h) ----

int AddIntToArray(TIntArray& a, int32_t value);
// Index is clamped to 0..size; returns the index used.
int InsertIntToArray(TIntArray& a, int index, int32_t value);
void DeleteFromIntArray(TIntArray& a, int index);
int IndexOfIntInArray(const TIntArray& a, int32_t value);
// Removes the first occurrence; its former index, or -1.
int RemoveIntFromArray(TIntArray& a, int32_t value);
int AddIntToArrayUnique(TIntArray& a, int32_t value);
// Binary search in an ascending array: true with the position, else false with the insertion point.
bool FindInSortedIntArray(const TIntArray& a, int32_t value, int& index);
// Inserts Value at its place when absent; returns its index.
int AddIntToSortedArray(TIntArray& a, int32_t value);
// Compare(I, J, Data, A) is negative, 0 or positive for A[I] against A[J]; empty means ascending.
using TIntArrayCompare = std::function<int(int i, int j, void* data, const TIntArray& a)>;
void SortIntArray(TIntArray& a, const TIntArrayCompare& compare = nullptr, void* data = nullptr);
void FillIntArraySequence(TIntArray& a, int32_t start, int32_t step);
void CopyIntArray(TIntArray& dest, const TIntArray& source);
std::string IntArrayToStr(const TIntArray& a);
// The comma-separated parts of Text that are integers (after trimming); other parts are skipped.
void StrToIntArray(TIntArray& a, const std::string& text);

// ---- flags, choices and numbers ----

void IncludeFlags(uint32_t& flags, uint32_t mask);
void ExcludeFlags(uint32_t& flags, uint32_t mask);
// Clears Mask when any of its bits is set, else sets it; returns the new flags.
uint32_t ToggleFlags(uint32_t& flags, uint32_t mask);
void SetFlagBits(uint32_t& flags, uint32_t mask, bool on);
uint32_t FlagsWithout(uint32_t a, uint32_t b);
uint32_t FlagsSetOrClear(uint32_t a, uint32_t b, bool on);
int IfThenInt(bool cond, int a, int b);
std::string IfThenStr(bool cond, const std::string& a, const std::string& b);
// The same function and the same object.
bool SameMethod(const TMethod& a, const TMethod& b);

std::string IntToStrSafe(int64_t value);
// Decimal with an optional sign; the whole text must be the number and fit 32 bits.
bool TryParseInt(const std::string& s, int32_t& value);
int32_t StrToIntDefault(const std::string& s, int32_t def);

// ---- text points ----

struct TPoint {
    int X = 0;  // column
    int Y = 0;  // line
};
inline bool operator==(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }

// True when P lies in the text range Begin..End (both ends included).
bool PointInTextRange(const TPoint& p, const TPoint& begin, const TPoint& end);
bool SamePoint(const TPoint& a, const TPoint& b);

template <class T>
void FreeObjAndNil(std::unique_ptr<T>& obj) {
    obj.reset();
}

// ---- messages ----

// Installed by the user interface. Without them the text goes to the log (standard error) and a
// confirmation answers false.
using TConfirmBoxHook = std::function<bool(const std::string& message, bool yesNo)>;
using TErrorBoxHook = std::function<void(const std::string& message, const std::string& caption)>;
using TInfoBoxHook = std::function<void(const std::string& message)>;
void SetConfirmBoxHook(TConfirmBoxHook hook);
void SetErrorBoxHook(TErrorBoxHook hook);
void SetInfoBoxHook(TInfoBoxHook hook);
TInfoBoxHook GetInfoBoxHook();

bool ShowConfirmBox(const std::string& message, bool yesNo);
// Fmt's "%s" (and "%d") take the arguments in order.
bool ShowConfirmBoxFmt(const std::string& fmt, const std::vector<std::string>& args, bool yesNo);
// An empty caption means "Error".
void ShowErrorBox(const std::string& message, const std::string& caption = std::string());
void ShowErrorBoxFmt(const std::string& fmt, const std::vector<std::string>& args);
void ShowLastOSError();
std::string GetLastOSErrorMessage();
std::string GetOSErrorMessage(int code);
std::string GetExceptionMessage(const std::exception& e);
void ShowExceptionBox(const std::exception& e);

// The error log: faults worth a line for whoever looks into a problem, not worth a message box
// (a peer's stray output, say). Without a hook the text goes to standard error.
using TErrorLogHook = std::function<void(const std::string& text)>;
void SetErrorLogHook(TErrorLogHook hook);
void LogError(const std::string& text);

// ---- resources ----

// Named raw-data resources of a module ("" is the program). A module's resources are registered
// in memory, or found as files named after the resource in the module's resource folder.
void RegisterResource(const std::string& name, std::string data, const std::string& module = std::string());
void SetResourceFolder(const std::string& folder, const std::string& module = std::string());
// Writes the resource into a new file; false when the write fails. A missing resource raises an
// Exception.
bool SaveResourceToFile(const std::string& name, const std::string& fileName,
                        const std::string& module = std::string());
// True when the resource was read whole.
bool LoadResourceString(const std::string& name, std::string& text, const std::string& module = std::string());

}  // namespace orvik
