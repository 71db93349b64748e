/*
 * Keeps lists of UTF-16 strings with an object pointer beside each, and supplies the routines on
 * wide strings that the lists build on. Lookups, name searches, duplicate checks and Sort go
 * through CompareItems, so the collator it picks decides both order and equality. A sorted list is
 * searched by halving, which works only while its items stay in that order. Text, delimited
 * strings and streams are read by clearing the list and passing each piece to Add, so sorting and
 * duplicate rules apply to them too. The pointer routines stop at the first zero unit.
 */
#include "foundation/text/wide_strings.h"

#include "foundation/files/encodings.h"
#include "foundation/text/strings.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

namespace orvik {

namespace {

// The collators of the user's locale: one that tells case apart (tertiary strength) and one that
// does not (secondary: accents still count). Made once; comparing with them is thread-safe.
struct TCollators {
    // Null when ICU could not open it; CompareItems then compares code units.
    UCollator* Case = nullptr;
    UCollator* NoCase = nullptr;
    TCollators() {
        // The C/POSIX locale's collation orders by code point, with capitals apart from small
        // letters even at the first level; such a user gets the root collation instead.
        std::string locale = uloc_getDefault();
        if (locale.find("POSIX") != std::string::npos || locale == "c" || locale == "C") locale.clear();
        UErrorCode err = U_ZERO_ERROR;
        Case = ucol_open(locale.c_str(), &err);
        if (U_FAILURE(err)) Case = nullptr;
        // ICU calls return at once when the error code passed in already holds a failure, so it is
        // reset before the second open.
        err = U_ZERO_ERROR;
        NoCase = ucol_open(locale.c_str(), &err);
        if (U_FAILURE(err)) {
            NoCase = nullptr;
        } else {
            ucol_setStrength(NoCase, UCOL_SECONDARY);
        }
        if (Case) ucol_setStrength(Case, UCOL_TERTIARY);
    }
    ~TCollators() {
        if (Case) ucol_close(Case);
        if (NoCase) ucol_close(NoCase);
    }
};

// The local static is built on the first call, and the language makes other threads wait until it
// is ready.
const TCollators& Collators() {
    static TCollators c;
    return c;
}

// Zero is left out because it ends a buffer.
bool IsBlank(WideChar c) {
    return c >= 1 && c <= 32;
}

TWideString UpperUnits(const TWideString& s) {
    TWideString r(s);
    for (auto& c : r) c = WideUpCase(c);
    return r;
}

}  // namespace

// ---- TWideStringList -------------------------------------------------------------------------

TWideStringList::~TWideStringList() = default;

// A result of 0 means equal to the collator, not identical: without CaseSensitive "abc" and "ABC"
// give 0. When there is no collator the code units are compared and CaseSensitive has no effect.
int TWideStringList::CompareItems(const TWideString& a, const TWideString& b) const {
    const UCollator* coll = CaseSensitive ? Collators().Case : Collators().NoCase;
    if (!coll) {
        int r = a.compare(b);
        return (r > 0) - (r < 0);
    }
    switch (ucol_strcoll(coll, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()))) {
        case UCOL_LESS: return -1;
        case UCOL_GREATER: return 1;
        default: return 0;
    }
}

int TWideStringList::Add(const TWideString& s) {
    return AddObject(s, nullptr);
}

// Find runs only on a sorted list and sets the index to the place where S belongs; otherwise S
// goes to the end. An equal item on a sorted list makes the call return that item's index without
// storing S or Obj, unless Duplicates is dupAccept. An accepted duplicate lands before its equals.
int TWideStringList::AddObject(const TWideString& s, TObject* obj) {
    int index = Count();
    if (FSorted && Find(s, index) && Duplicates != TDuplicates::dupAccept) return index;
    InsertItem(index, s, obj);
    return index;
}

// Starting from 0 the capacity runs 4, 8, 12, 28, 44, 60, 76, 95: small fixed steps first, then a
// quarter more each time, so that long lists are reallocated less often.
void TWideStringList::Grow() {
    int delta = FCapacity > 64 ? FCapacity / 4 : (FCapacity > 8 ? 16 : 4);
    SetCapacity(FCapacity + delta);
}

// Does not look at the order, so on a sorted list the index must come from Find. Growing comes
// before the iterator is taken because a reallocation would invalidate it.
void TWideStringList::InsertItem(int index, const TWideString& s, TObject* obj) {
    index = std::clamp(index, 0, Count());
    if (Count() == FCapacity) Grow();
    FItems.insert(FItems.begin() + index, TItem{s, obj});
}

void TWideStringList::DeleteItem(int index) {
    if (index < 0 || index >= Count()) return;
    FItems.erase(FItems.begin() + index);
}

void TWideStringList::Clear() {
    FItems.clear();
    FItems.shrink_to_fit();
    FCapacity = 0;
}

// An index out of range gives an empty string, which lets GetName and GetValueFromIndex pass
// theirs on unchecked.
TWideString TWideStringList::Get(int index) const {
    if (index < 0 || index >= Count()) return TWideString();
    return FItems[size_t(index)].FString;
}

TObject* TWideStringList::GetItemObject(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return FItems[size_t(index)].FObject;
}

void TWideStringList::SetItemObject(int index, TObject* obj) {
    if (index < 0 || index >= Count()) return;
    FItems[size_t(index)].FObject = obj;
}

void TWideStringList::SetCapacity(int n) {
    // The capacity cannot fall below the number of items, so a small N loses nothing.
    n = std::max(n, Count());
    FItems.reserve(size_t(n));
    FCapacity = n;
}

// Finds the first item that is not less than S; the list must be in CompareItems order. On a miss
// Index is where S would be inserted: for "d" in "a", "c", "e" the range 0..3 shrinks to 2..3 and
// then 2..2, so Index is 2 and the result false.
bool TWideStringList::Find(const TWideString& s, int& index) const {
    int lo = 0, hi = Count();
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (CompareItems(FItems[size_t(mid)].FString, s) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo;
    return lo < Count() && CompareItems(FItems[size_t(lo)].FString, s) == 0;
}

// Both ways give the first of several equal items; -1 when there is none.
int TWideStringList::IndexOf(const TWideString& s) const {
    if (FSorted) {
        int index;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareItems(FItems[size_t(i)].FString, s) == 0) return i;
    return -1;
}

TWideString TWideStringList::ExtractName(const TWideString& s) const {
    size_t p = s.find(NameValueSeparator);
    return p == TWideString::npos ? TWideString() : s.substr(0, p);
}

// Goes through the items one by one even when the list is sorted, because the order is that of
// whole strings and not of names. Items without a separator are passed over, and the first match
// wins.
int TWideStringList::IndexOfName(const TWideString& name) const {
    for (int i = 0; i < Count(); ++i) {
        const TWideString& s = FItems[size_t(i)].FString;
        size_t p = s.find(NameValueSeparator);
        if (p != TWideString::npos && CompareItems(s.substr(0, p), name) == 0) return i;
    }
    return -1;
}

TWideString TWideStringList::GetName(int index) const {
    return ExtractName(Get(index));
}

// Splits at the first separator: with "=" the item "a=b=c" has the value "b=c".
TWideString TWideStringList::GetValueFromIndex(int index) const {
    TWideString s = Get(index);
    size_t p = s.find(NameValueSeparator);
    return p == TWideString::npos ? TWideString() : s.substr(p + 1);
}

// Items that compare equal keep their order, since the sort is stable.
void TWideStringList::QuickSort(const std::function<int(const TItem&, const TItem&)>& compare) {
    std::stable_sort(FItems.begin(), FItems.end(), [&](const TItem& a, const TItem& b) { return compare(a, b) < 0; });
}

void TWideStringList::Sort() {
    if (FSorted || Count() < 2) return;
    QuickSort([this](const TItem& a, const TItem& b) { return CompareItems(a.FString, b.FString); });
}

// The callback gets the list and two indexes, so the items must stay in place while it runs: index
// numbers are sorted first and the items moved afterwards. An order of 2, 0, 1 puts the old item 2
// first. A sorted list is left alone, as another order would break Find.
void TWideStringList::CustomSort(const TCompare& compare) {
    if (FSorted || Count() < 2 || !compare) return;
    std::vector<int> order(FItems.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<TItem> sorted;
    sorted.reserve(FItems.size());
    for (int i : order) sorted.push_back(std::move(FItems[size_t(i)]));
    FItems = std::move(sorted);
}

void TWideStringList::SetSorted(bool value) {
    if (value == FSorted) return;
    // Sorting comes before the flag is set because Sort returns at once on a list marked as
    // sorted. Turning the flag off leaves the items where they are.
    if (value) Sort();
    FSorted = value;
}

// The last item gets a line break as well. SetText adds no item after a final break, so an
// unsorted list comes back with the same count if its items hold no breaks.
TWideString TWideStringList::GetText() const {
    TWideString out;
    for (const auto& item : FItems) {
        out += item.FString;
        out += u"\r\n";
    }
    return out;
}

// CR LF, CR and LF each end one line: "a", CR LF, CR LF, "b" gives "a", an empty item and "b". LF
// followed by CR counts as two breaks.
void TWideStringList::SetText(const TWideString& s) {
    Clear();
    size_t i = 0, n = s.size();
    while (i < n) {
        size_t start = i;
        while (i < n && s[i] != u'\r' && s[i] != u'\n') ++i;
        Add(s.substr(start, i - start));
        if (i < n && s[i] == u'\r') {
            ++i;
            if (i < n && s[i] == u'\n') ++i;
        } else if (i < n) {
            ++i;
        }
    }
}

TWideString TWideStringList::DelimitedText(WideChar delimiter, WideChar quoteChar) const {
    // An empty result stands for an empty list, so a single empty item is written as a pair of
    // quotes.
    if (Count() == 1 && FItems[0].FString.empty()) return TWideString(2, quoteChar);
    TWideString out;
    for (const auto& item : FItems) {
        const TWideString& s = item.FString;
        bool quote = false;
        for (WideChar c : s) {
            if (c == 0) break;
            // Blanks also separate items when StrictDelimiter is off, so an item that holds one
            // must be quoted to stay whole when read back.
            if (c == quoteChar || c == delimiter || (!StrictDelimiter && IsBlank(c))) {
                quote = true;
                break;
            }
        }
        out += quote ? WideQuotedStr(s, quoteChar) : s;
        out += delimiter;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

TWideString TWideStringList::GetDelimitedText() const {
    return DelimitedText(Delimiter, QuoteChar);
}

TWideString TWideStringList::GetCommaText() const {
    return DelimitedText(u',', u'"');
}

void TWideStringList::SetDelimitedText(const TWideString& s) {
    SetDelimited(s, Delimiter, QuoteChar);
}

void TWideStringList::SetCommaText(const TWideString& s) {
    SetDelimited(s, u',', u'"');
}

// Reads one item per turn, quoted or plain, then steps over at most one delimiter. Without
// StrictDelimiter a blank ends a plain item too, so "a b,c" gives "a", "b" and "c"; with it the
// items are "a b" and "c".
void TWideStringList::SetDelimited(const TWideString& s, WideChar delimiter, WideChar quoteChar) {
    Clear();
    // The text ends at its first zero character.
    const WideChar* p = s.c_str();
    const WideChar* end = p + WideStrLen(p);
    if (!StrictDelimiter)
        while (p < end && IsBlank(*p)) ++p;
    while (p < end) {
        TWideString item;
        if (*p == quoteChar) {
            item = WideExtractQuotedStr(p, quoteChar);
        } else {
            const WideChar* start = p;
            while (p < end && *p != delimiter && (StrictDelimiter || *p > 32)) ++p;
            item.assign(start, p);
        }
        Add(item);
        if (!StrictDelimiter)
            while (p < end && IsBlank(*p)) ++p;
        if (p < end && *p == delimiter) {
            // A delimiter at the very end has an empty item after it, which the loop would not
            // reach: "a," gives "a" and an empty item.
            if (p + 1 == end) Add(TWideString());
            ++p;
            if (!StrictDelimiter)
                while (p < end && IsBlank(*p)) ++p;
        }
    }
}

// The codes are those of DetectStreamBOM, which has already moved the stream past the mark.
// Without detection the bytes are taken as little-endian UTF-16, the form SaveToStreamEx writes,
// and a mark at the start would stay in the text as its first character.
void TWideStringList::LoadFromStreamEx(std::istream& stream, bool detectBOM) {
    int encoding = detectBOM ? DetectStreamBOM(stream) : 1;
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    TWideString text;
    if (encoding == 1 || encoding == 2) {
        // An odd last byte cannot form a unit and is dropped.
        size_t n = bytes.size() / 2;
        text.resize(n);
        for (size_t i = 0; i < n; ++i) {
            auto lo = (unsigned char)bytes[2 * i], hi = (unsigned char)bytes[2 * i + 1];
            text[i] = encoding == 1 ? WideChar(lo | hi << 8) : WideChar(hi | lo << 8);
        }
    } else if (encoding == 3) {
        text = UTF8ToWide(bytes);
    } else {
        std::string utf8;
        // If the conversion fails, the bytes are taken as UTF-8.
        if (!ConvertToUTF8("ansi", bytes, utf8)) utf8 = bytes;
        text = UTF8ToWide(utf8);
    }
    SetText(text);
}

void TWideStringList::SaveToStreamEx(std::ostream& stream, bool writeBOM) const {
    TWideString text = GetText();
    std::string bytes;
    bytes.reserve(text.size() * 2 + 2);
    if (writeBOM) bytes += "\xFF\xFE";
    // Splitting each unit by shifts gives little-endian output on any machine: 0x20AC is written
    // as AC 20.
    for (WideChar c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    stream.write(bytes.data(), std::streamsize(bytes.size()));
}

// Adds to what Strings already holds; the object pointers are handed over as they are, so both
// lists then refer to the same objects.
void TWideStringList::AssignToStrings(TStringList& strings) const {
    for (const auto& item : FItems) strings.AddObject(WideToUTF8(item.FString), item.FObject);
}

void TWideStringList::CopyToStrings(TStringList& strings, bool clearFirst) const {
    if (clearFirst) strings.Clear();
    AssignToStrings(strings);
}

// ---- TThreadWideStringList -------------------------------------------------------------------

TThreadWideStringList::TThreadWideStringList(bool sorted) : FList(std::make_unique<TWideStringList>()) {
    FList->SetSorted(sorted);
}

TThreadWideStringList::~TThreadWideStringList() {
    // Waits until another thread that holds the list has released it. The list goes while the lock
    // is held, and the guard lets go before the mutex itself is destroyed.
    std::lock_guard<std::recursive_mutex> g(FLock);
    FList.reset();
}

// The lock stays held after the return, so each call needs its own UnlockList from the same
// thread, and the pointer should not be used after that. The mutex is recursive: a thread that
// holds it may lock again.
TWideStringList* TThreadWideStringList::LockList() {
    FLock.lock();
    return FList.get();
}

void TThreadWideStringList::UnlockList() {
    FLock.unlock();
}

// Gives 1 for little-endian UTF-16, 2 for big-endian, 3 for UTF-8 and 0 for no mark. When a mark
// is found the stream is left right behind it, otherwise at its starting position. A stream that
// cannot tell its position is not read at all.
int DetectStreamBOM(std::istream& stream) {
    auto start = stream.tellg();
    if (start == std::streampos(-1)) return 0;
    unsigned char b[3] = {0, 0, 0};
    stream.read(reinterpret_cast<char*>(b), 2);
    if (stream.gcount() == 2) {
        if (b[0] == 0xFF && b[1] == 0xFE) return 1;
        if (b[0] == 0xFE && b[1] == 0xFF) return 2;
        // The third byte is read only after both two-byte marks are ruled out, since behind those
        // it would already belong to the text.
        stream.read(reinterpret_cast<char*>(b) + 2, 1);
        if (stream.gcount() == 1 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return 3;
    }
    // A short read sets the end and fail flags, and the seek would not work until they are
    // cleared.
    stream.clear();
    stream.seekg(start);
    return 0;
}

// ---- Routines --------------------------------------------------------------------------------

size_t WideStrLen(const WideChar* p) {
    if (!p) return 0;
    size_t n = 0;
    while (p[n]) ++n;
    return n;
}

const WideChar* WideStrEnd(const WideChar* p) {
    return p ? p + WideStrLen(p) : nullptr;
}

const WideChar* WideStrScan(const WideChar* p, WideChar ch) {
    if (!p) return nullptr;
    for (;; ++p) {
        // Testing for Ch before the zero unit means that a search for zero finds the end of the
        // string.
        if (*p == ch) return p;
        if (!*p) return nullptr;
    }
}

// An empty Sub matches nowhere. The inner loop cannot run past the end of P, because the closing
// zero differs from any unit of Sub still to be matched.
const WideChar* WideStrPos(const WideChar* p, const WideChar* sub) {
    if (!p || !sub || !*p || !*sub) return nullptr;
    for (; *p; ++p) {
        size_t i = 0;
        while (sub[i] && p[i] == sub[i]) ++i;
        if (!sub[i]) return p;
    }
    return nullptr;
}

const WideChar* WideStrPosBefore(const WideChar* p, const WideChar* sub, const WideChar* limit) {
    const WideChar* hit = WideStrPos(p, sub);
    // Limit is the last place where a match may start; the match itself may reach beyond it.
    if (hit && limit && hit > limit) return nullptr;
    return hit;
}

// Orders by code unit value, not by the user's locale; null counts as an empty string.
int WideStrComp(const WideChar* s1, const WideChar* s2) {
    if (!s1) s1 = u"";
    if (!s2) s2 = u"";
    while (*s1 && *s1 == *s2) {
        ++s1;
        ++s2;
    }
    return int(*s1) - int(*s2);
}

const WideChar* WideStrPosNth(const WideChar* sub, const WideChar* p, int n) {
    const WideChar* hit = nullptr;
    for (int i = 0; i < n; ++i) {
        hit = WideStrPos(p, sub);
        if (!hit) return nullptr;
        // Going on one unit after the hit lets occurrences overlap: in "aaa" the second "aa" is at
        // offset 1.
        p = hit + 1;
    }
    return n > 0 ? hit : nullptr;
}

size_t WidePosNth(const TWideString& sub, const TWideString& s, int n) {
    const WideChar* hit = WideStrPosNth(sub.c_str(), s.c_str(), n);
    return hit ? size_t(hit - s.c_str()) : TWideString::npos;
}

int WideStrCount(const WideChar* sub, const WideChar* p) {
    if (!sub || !*sub) return 0;
    size_t len = WideStrLen(sub);
    int count = 0;
    // Jumps over the whole match, so unlike WideStrPosNth it does not count overlaps: "aaa" holds
    // "aa" once.
    for (const WideChar* hit = WideStrPos(p, sub); hit; hit = WideStrPos(hit + len, sub)) ++count;
    return count;
}

void WideSwapBytes(WideChar* p) {
    if (!p) return;
    // 0x1234 becomes 0x3412; the cast drops the bits shifted above 16.
    for (; *p; ++p) *p = WideChar((*p >> 8) | (*p << 8));
}

bool WideCharInSet(WideChar ch, const TCharSet& set) {
    // The range test must come first, as the cast keeps only the low byte and 0x0141 would pass
    // for 0x41, "A".
    return ch < 256 && set.Contains((unsigned char)ch);
}

WideChar WideUpCase(WideChar ch) {
    if (ch >= 0xD800 && ch <= 0xDFFF) return ch;  // half of a pair: no case of its own
    UChar32 up = u_toupper(ch);
    // One unit must stay one unit, because WideStringReplace relies on equal offsets; a capital
    // beyond 0xFFFF would need two, so the character is kept.
    return up <= 0xFFFF ? WideChar(up) : ch;
}

TWideString WideQuotedStr(const TWideString& s, WideChar quote) {
    TWideString out(1, quote);
    for (WideChar c : s) {
        if (c == quote) out += quote;
        out += c;
    }
    out += quote;
    return out;
}

// P must stand on the quote; otherwise the result is empty and P does not move. A doubled quote
// stands for one: from "a""b",c the result is a"b, with P left on the comma.
TWideString WideExtractQuotedStr(const WideChar*& p, WideChar quote) {
    if (!p || *p != quote) return TWideString();
    const WideChar* start = ++p;
    TWideString out;
    while (*p) {
        if (*p == quote) {
            if (p[1] == quote) {
                out += quote;
                p += 2;
                continue;
            }
            ++p;
            return out;
        }
        out += *p++;
    }
    // No closing quote: the last character is taken for it.
    if (p > start && !out.empty()) out.pop_back();
    return out;
}

// Compares the last units of S, as many as Suffix has, with case folding. An empty suffix gives
// false.
bool WideEndsText(const TWideString& suffix, const TWideString& s) {
    if (suffix.empty() || suffix.size() > s.size()) return false;
    const WideChar* tail = s.c_str() + (s.size() - suffix.size());
    UErrorCode err = U_ZERO_ERROR;
    int r = u_strCaseCompare(tail, int32_t(suffix.size()), suffix.c_str(), int32_t(suffix.size()),
                             U_FOLD_CASE_DEFAULT, &err);
    return U_SUCCESS(err) && r == 0;
}

void WideAppendWithSeparator(TWideString& s, const TWideString& text, const TWideString& sep) {
    if (s.empty()) {
        s = text;
        return;
    }
    if (text.empty()) return;
    // Avoids a doubled separator: "a;" and "b" joined with ";" give "a;b".
    if (!WideEndsText(sep, s)) s += sep;
    s += text;
}

TWideString WideTrimChars(const TWideString& s, WideChar left, WideChar right) {
    size_t b = 0, e = s.size();
    if (b < e && s[b] == left) ++b;
    // Takes off one character at most. The test against B keeps a lone quote from being removed
    // twice, which would put the end before the start.
    if (e > b && s[e - 1] == right) --e;
    return s.substr(b, e - b);
}

TWideString WideDequote(const TWideString& s, WideChar quote) {
    return WideTrimChars(s, quote, quote);
}

// The search runs over the folded copy while the output is cut from S, so the kept parts retain
// their case. Replacing "x" by "-" in "aXbx" with both flags searches "AXBX", hits offsets 1 and 3
// and gives "a-b-". Inserted text is not searched again.
TWideString WideStringReplace(const TWideString& s, const TWideString& oldPattern, const TWideString& newPattern,
                              int flags) {
    if (oldPattern.empty()) return s;
    bool ignoreCase = flags & wrfIgnoreCase;
    // Upper-casing unit by unit keeps the positions of the search text and of S in line.
    TWideString search = ignoreCase ? UpperUnits(s) : s;
    TWideString pattern = ignoreCase ? UpperUnits(oldPattern) : oldPattern;
    TWideString out;
    size_t from = 0;
    while (from < s.size()) {
        size_t hit = search.find(pattern, from);
        if (hit == TWideString::npos) break;
        out.append(s, from, hit - from);
        out += newPattern;
        from = hit + pattern.size();
        if (!(flags & wrfReplaceAll)) break;
    }
    out.append(s, std::min(from, s.size()), TWideString::npos);
    return out;
}

// A name runs from "<" to the next blank or ">", so "<a href=x></a>" becomes "<A href=x></A>": the
// slash has no case and does not end the name. Comments and declarations starting with "<!" or
// "<?" are left as they are.
void UpperCaseHtmlTagNames(TWideString& s) {
    bool inName = false;
    for (size_t i = 0; i < s.size(); ++i) {
        WideChar c = s[i];
        if (inName) {
            if (c <= 32 || c == u'>')
                inName = false;
            else
                s[i] = WideUpCase(c);
        } else if (c == u'<' && i + 1 < s.size() && s[i + 1] != u'!' && s[i + 1] != u'?') {
            inName = true;
        }
    }
}

// A path that ends in "/" gives an empty name.
TWideString WideExtractFileName(const TWideString& path) {
    size_t p = path.rfind(u'/');
    return p == TWideString::npos ? path : path.substr(p + 1);
}

}  // namespace orvik
