// UTF-16 text kept as it comes from outside: a sorted or unsorted list of wide strings with an
// object per item (compared by the collation of the user's locale), its locked form, and routines
// that search, count, quote, replace and edit UTF-16 text.
//
// Unlike the UTF-8 lists, reads and writes with an index out of range do nothing and give empty or
// nil, and a sorted list that refuses duplicates returns the existing index without an error.
#pragma once

#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

using WideChar = char16_t;
using TWideString = std::u16string;

class TWideStringList : public TObject {
public:
    using TCompare = std::function<int(const TWideStringList& list, int index1, int index2)>;

    TWideStringList() = default;
    TWideStringList(const TWideStringList&) = delete;
    TWideStringList& operator=(const TWideStringList&) = delete;
    ~TWideStringList() override;

    WideChar Delimiter = u',';
    WideChar QuoteChar = u'"';
    WideChar NameValueSeparator = u'=';
    bool StrictDelimiter = false;
    // dupError returns the existing index, like dupIgnore.
    TDuplicates Duplicates = TDuplicates::dupIgnore;
    bool CaseSensitive = false;

    int Add(const TWideString& s);
    int AddObject(const TWideString& s, TObject* obj);
    virtual void InsertItem(int index, const TWideString& s, TObject* obj);
    virtual void DeleteItem(int index);
    virtual void Clear();

    // Empty when Index is out of range.
    TWideString Get(int index) const;
    TWideString operator[](int index) const { return Get(index); }
    virtual TObject* GetItemObject(int index) const;
    virtual void SetItemObject(int index, TObject* obj);
    int GetCount() const noexcept { return int(FItems.size()); }
    int Count() const noexcept { return GetCount(); }
    int GetCapacity() const noexcept { return FCapacity; }
    // Never below Count.
    void SetCapacity(int n);

    int IndexOf(const TWideString& s) const;
    bool Find(const TWideString& s, int& index) const;
    int IndexOfName(const TWideString& name) const;
    TWideString ExtractName(const TWideString& s) const;
    TWideString GetName(int index) const;
    // The text after the item's first separator; empty when there is none or Index is out of range.
    TWideString GetValueFromIndex(int index) const;

    void Sort();
    void CustomSort(const TCompare& compare);
    bool GetSorted() const noexcept { return FSorted; }
    void SetSorted(bool value);

    // Every item followed by CR LF.
    TWideString GetText() const;
    // Lines split at CR, LF or CR LF; a final line break adds no empty item.
    void SetText(const TWideString& s);
    TWideString GetCommaText() const;
    void SetCommaText(const TWideString& s);
    TWideString GetDelimitedText() const;
    // A delimiter at the very end gives a last, empty item.
    void SetDelimitedText(const TWideString& s);

    // Reads from the stream's position to its end: with DetectBOM, the mark decides (FF FE, FE FF,
    // EF BB BF; none: the legacy "ANSI" code page); without, the bytes are UTF-16 little-endian.
    void LoadFromStream(std::istream& stream) { LoadFromStreamEx(stream, true); }
    void LoadFromStreamEx(std::istream& stream, bool detectBOM);
    // Always UTF-16 little-endian; with WriteBOM the mark FF FE first.
    void SaveToStream(std::ostream& stream) const { SaveToStreamEx(stream, true); }
    void SaveToStreamEx(std::ostream& stream, bool writeBOM) const;

    // Appends every item, as UTF-8, with its object.
    void AssignToStrings(TStringList& strings) const;
    void CopyToStrings(TStringList& strings, bool clearFirst) const;

    // Negative, 0 or positive by the collation of the user's locale (ignoring case unless
    // CaseSensitive).
    int CompareItems(const TWideString& a, const TWideString& b) const;

private:
    struct TItem {
        TWideString FString;
        TObject* FObject = nullptr;
    };
    void Grow();
    void QuickSort(const std::function<int(const TItem&, const TItem&)>& compare);
    TWideString DelimitedText(WideChar delimiter, WideChar quoteChar) const;
    void SetDelimited(const TWideString& s, WideChar delimiter, WideChar quoteChar);

    std::vector<TItem> FItems;
    int FCapacity = 0;
    bool FSorted = false;
};

// A wide list behind a re-entrant lock; used through LockList ... UnlockList only.
class TThreadWideStringList : public TObject {
public:
    explicit TThreadWideStringList(bool sorted = false);
    ~TThreadWideStringList() override;
    TWideStringList* LockList();
    void UnlockList();

private:
    std::unique_ptr<TWideStringList> FList;
    std::recursive_mutex FLock;
};

// 0 no mark, 1 UTF-16 little-endian, 2 UTF-16 big-endian, 3 UTF-8; the stream is left after a mark
// found, else where it was.
int DetectStreamBOM(std::istream& stream);

// ---- Routines on zero-terminated UTF-16 buffers ----------------------------------------------

size_t WideStrLen(const WideChar* p);
const WideChar* WideStrEnd(const WideChar* p);
// The first Ch; nil when none.
const WideChar* WideStrScan(const WideChar* p, WideChar ch);
// The first occurrence of Sub; nil when P or Sub is nil or empty, or Sub does not occur.
const WideChar* WideStrPos(const WideChar* p, const WideChar* sub);
// WideStrPos, but nil when Limit is given and the occurrence starts after it.
const WideChar* WideStrPosBefore(const WideChar* p, const WideChar* sub, const WideChar* limit);
// Difference of the first differing code units; 0 when equal.
int WideStrComp(const WideChar* s1, const WideChar* s2);
// The N-th occurrence (N from 1), each search resuming one character after the previous hit.
const WideChar* WideStrPosNth(const WideChar* sub, const WideChar* p, int n);
// The 0-based index of the N-th occurrence as WideStrPosNth finds it; npos when there are fewer.
size_t WidePosNth(const TWideString& sub, const TWideString& s, int n);
// Occurrences that do not overlap; 0 for an empty Sub.
int WideStrCount(const WideChar* sub, const WideChar* p);
// Swaps the bytes of every character up to the first zero character, in place.
void WideSwapBytes(WideChar* p);

bool WideCharInSet(WideChar ch, const TCharSet& set);
WideChar WideUpCase(WideChar ch);
// S between two Quote characters, every Quote inside doubled.
TWideString WideQuotedStr(const TWideString& s, WideChar quote);
// P at Quote: the text up to the closing Quote (doubled quotes taken as one), P after it. Without a
// closing Quote: the rest without its last character, P at the end. Empty when P is not at Quote.
TWideString WideExtractQuotedStr(const WideChar*& p, WideChar quote);
// S ends with Suffix, ignoring case; false for an empty Suffix.
bool WideEndsText(const TWideString& suffix, const TWideString& s);
// S := Text when S is empty; else S + Sep + Text (Sep left out when S ends with it), when Text is
// not empty.
void WideAppendWithSeparator(TWideString& s, const TWideString& text, const TWideString& sep);
// S without one leading Left and one trailing Right character, each only when present.
TWideString WideTrimChars(const TWideString& s, WideChar left, WideChar right);
TWideString WideDequote(const TWideString& s, WideChar quote);

inline constexpr int wrfReplaceAll = 1;
inline constexpr int wrfIgnoreCase = 2;
// Replaces the first (or every, wrfReplaceAll) Old by New; wrfIgnoreCase searches upper-cased
// forms. An empty Old leaves S unchanged.
TWideString WideStringReplace(const TWideString& s, const TWideString& oldPattern, const TWideString& newPattern,
                              int flags);
// Upper-cases the element names of tags in place ("<a href>" -> "<A href>", "</b>" -> "</B>");
// attributes, text, "<!" declarations and "<?" instructions stay.
void UpperCaseHtmlTagNames(TWideString& s);
// The part after the last "/".
TWideString WideExtractFileName(const TWideString& path);

}  // namespace orvik
