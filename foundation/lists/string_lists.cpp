/*
 * Keeps strings, each with an object pointer and an optional data pointer, in one vector, FItems,
 * and offers text, delimited and name=value views of it. Adding goes from Add through AddObject
 * and InsertItem to InsertRaw; removal frees what the list owns and then calls EraseRaw or
 * ClearRaw. These raw steps call Changed, which the hashed list uses to mark its lookup index
 * stale. Sorted lists rely on Find, a binary search over DoCompareText, so a change of comparison
 * rules has to sort the items again. The derived lists add trimming, file name comparison, data
 * blocks or hashed lookup.
 */
#include "foundation/lists/string_lists.h"

#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace orvik {

namespace {

const char* const SListIndexError = "List index (%d) out of bounds";
const char* const SListCapacityError = "List capacity (%d) out of bounds";
// This text and the next have no %d. Error still hands an index to snprintf, which ignores surplus
// arguments, so callers pass 0.
const char* const SSortedListError = "Operation not allowed on sorted list";
const char* const SDuplicateString = "String list does not allow duplicates";

// Reduces a comparison result of arbitrary size to -1, 0 or 1.
int Sign(int v) { return (v > 0) - (v < 0); }

int CompareBytes(std::string_view a, std::string_view b) {
    return Sign(a.compare(b));
}

// Cuts bytes 0 to 32 from both ends without copying, so the result lives only as long as the text
// behind it. The unsigned casts keep UTF-8 bytes from 0x80 up from counting as negative and being
// trimmed.
std::string_view TrimControl(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (unsigned char)s[b] <= 32) ++b;
    while (e > b && (unsigned char)s[e - 1] <= 32) --e;
    return s.substr(b, e - b);
}

}  // namespace

// Returns -1, 0 or 1. With caseSensitive the raw bytes decide; otherwise ASCII letters are folded
// to lower case first, which also affects their order against signs: "_" (95) sorts before "A"
// (folded to 97), although the byte of "A" is 65.
int CompareListStrings(std::string_view a, std::string_view b, bool caseSensitive) {
    if (caseSensitive) return CompareBytes(a, b);
    // Plain ASCII is by far the common case: compare it here without allocating, and hand texts
    // with other characters to the Unicode comparison.
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        // The whole texts are handed over, not just the remainders. A difference found earlier in
        // the ASCII part has already decided the result.
        if (ca >= 0x80 || cb >= 0x80) return Sign(CompareTextUTF8(a, b));
        if (ca >= 'A' && ca <= 'Z') ca += 32;
        if (cb >= 'A' && cb <= 'Z') cb += 32;
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // The shared length is equal here. The tail of the longer text is still searched for non-ASCII
    // bytes; when it is plain the shorter text comes first, so "abc" against "abcd" gives -1.
    std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
    for (char c : rest)
        if ((unsigned char)c >= 0x80) return Sign(CompareTextUTF8(a, b));
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// ---- TStringList -----------------------------------------------------------------------------

TStringList::~TStringList() {
    // Frees owned objects still in the list. Derived parts are already destroyed at this point,
    // which is why TDataStringList frees its blocks in its own destructor.
    FreeOwnedObjects();
}

void TStringList::Error(const char* fmt, int index) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, index);
    throw EStringListError(buf);
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) Error(SListIndexError, index);
}

// Deletes the objects but leaves the items in place with null pointers, so a second call finds
// nothing to delete.
void TStringList::FreeOwnedObjects() noexcept {
    if (!OwnsObjects) return;
    for (auto& item : FItems) {
        delete std::exchange(item.FObject, nullptr);
    }
}

// Never drops items: a capacity below the count raises. Shrinking aims at the item count and not
// at n, so with 3 items and a capacity of 20, SetCapacity(10) asks for room for 3.
void TStringList::SetCapacity(int n) {
    if (n < Count()) Error(SListCapacityError, n);
    if (size_t(n) > FItems.capacity()) {
        FItems.reserve(size_t(n));
    } else if (size_t(n) < FItems.capacity()) {
        FItems.shrink_to_fit();
    }
}

// The reference points into FItems, so it must not be used after an item is added or removed.
const std::string& TStringList::Get(int index) const {
    CheckIndex(index);
    return FItems[size_t(index)].FString;
}

// Refused on a sorted list, because a string replaced in place could break the order that Find
// depends on.
void TStringList::Put(int index, const std::string& s) {
    if (FSorted) Error(SSortedListError, 0);
    CheckIndex(index);
    FItems[size_t(index)].FString = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const {
    CheckIndex(index);
    return FItems[size_t(index)].FObject;
}

// Replaces the pointer without deleting the earlier object, even when OwnsObjects is set.
// ExtractItem and FreeObjects depend on this. Changed is not called, since the strings stay as
// they were.
void TStringList::PutObject(int index, TObject* obj) {
    CheckIndex(index);
    FItems[size_t(index)].FObject = obj;
}

int TStringList::Add(const std::string& s) {
    return AddObject(s, nullptr);
}

// An unsorted list appends and does not look at Duplicates. A sorted one inserts at the place Find
// reports, which for an accepted duplicate is before its equals. Under dupIgnore the index of the
// existing item is returned and obj is not stored.
int TStringList::AddObject(const std::string& s, TObject* obj) {
    int index;
    if (!FSorted) {
        index = Count();
    } else if (Find(s, index)) {
        switch (Duplicates) {
            case TDuplicates::dupIgnore: return index;
            // Error throws, so control does not run on into the next case.
            case TDuplicates::dupError: Error(SDuplicateString, 0);
            case TDuplicates::dupAccept: break;
        }
    }
    InsertItem(index, s, obj);
    return index;
}

// SetTextStr clears the list it fills, so the text is split in a temporary list and its lines are
// then added under this list's own order and duplicates rule.
void TStringList::AddText(const std::string& text) {
    TStringList lines;
    lines.SetTextStr(text);
    AddStrings(lines, false);
}

void TStringList::AddStrings(const TStringList& list, bool clearFirst) {
    if (&list == this) {
        if (clearFirst) return;  // clearing first would leave nothing to add: keep the items
        // The count is taken before the loop; testing Count() each time would never end, as the
        // list grows with each added item.
        int n = Count();
        for (int i = 0; i < n; ++i) {
            TItem copy = FItems[size_t(i)];
            AddObject(copy.FString, copy.FObject);
        }
        return;
    }
    if (clearFirst) Clear();
    // Strings and object pointers are copied, data pointers are not. Both lists then refer to the
    // same objects, so at most one of them may own them.
    for (const auto& item : list.FItems) AddObject(item.FString, item.FObject);
}

void TStringList::Insert(int index, const std::string& s) {
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const std::string& s, TObject* obj) {
    if (FSorted) Error(SSortedListError, 0);
    if (index < 0 || index > Count()) Error(SListIndexError, index);
    InsertItem(index, s, obj);
}

void TStringList::InsertItem(int index, const std::string& s, TObject* obj) {
    InsertRaw(index, s, obj);
}

// Puts the item in without checking the index, the sort order or duplicates; callers settle these
// first. The string is copied into a new item before the vector moves anything, so s may refer to
// a string in this list.
void TStringList::InsertRaw(int index, const std::string& s, TObject* obj) {
    FItems.insert(FItems.begin() + index, TItem{s, obj, nullptr});
    Changed();
}

// Removes the item without freeing its object or data, which lets SetValue take an item out and
// put it back with the same pointers.
void TStringList::EraseRaw(int index) {
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TStringList::ClearRaw() noexcept {
    FItems.clear();
    Changed();
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    // The object is remembered and deleted after the item is gone, so its destructor does not find
    // itself in the list.
    TObject* obj = OwnsObjects ? FItems[size_t(index)].FObject : nullptr;
    EraseRaw(index);
    delete obj;
}

void TStringList::Clear() {
    if (FItems.empty()) return;
    FreeOwnedObjects();
    ClearRaw();
}

void TStringList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FItems[size_t(index1)], FItems[size_t(index2)]);
    Changed();
}

// Shifts the items between the two places by one. With a, b, c, d, Move(0, 2) gives b, c, a, d and
// Move(2, 0) gives c, a, b, d.
void TStringList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    if (FSorted) Error(SSortedListError, 0);
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    auto first = FItems.begin();
    if (curIndex < newIndex)
        std::rotate(first + curIndex, first + curIndex + 1, first + newIndex + 1);
    else
        std::rotate(first + newIndex, first + curIndex, first + curIndex + 1);
    Changed();
}

// Needs items ordered by DoCompareText. When nothing matches, index is the place where s belongs:
// in a, c, c, e the search for "c" returns true with 1, and "d" returns false with 3.
bool TStringList::Find(const std::string& s, int& index) const {
    int lo = 0, hi = Count();
    // Lower bound: the first item not less than S, so that equal items give the lowest index.
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (DoCompareText(FItems[size_t(mid)].FString, s) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo;
    return lo < Count() && DoCompareText(FItems[size_t(lo)].FString, s) == 0;
}

int TStringList::IndexOf(const std::string& s) const {
    if (FSorted) {
        int index;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (DoCompareText(FItems[size_t(i)].FString, s) == 0) return i;
    return -1;
}

// Searches linearly even in a sorted list, since the order is that of whole strings and not of
// names. Items without the separator have no name and are passed over.
int TStringList::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = FItems[size_t(i)].FString;
        size_t p = s.find(NameValueSeparator);
        if (p != std::string::npos && DoCompareText(std::string_view(s).substr(0, p), name) == 0) return i;
    }
    return -1;
}

int TStringList::IndexOfObject(const TObject* obj) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == obj) return i;
    return -1;
}

// Stable, so items that compare equal keep their relative order.
void TStringList::SortItems() {
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const TItem& a, const TItem& b) { return DoCompareText(a.FString, b.FString) < 0; });
    Changed();
}

void TStringList::Sort() {
    if (!FSorted && Count() > 1) SortItems();
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
    if (FSorted || Count() < 2) return;
    // The callback sees indexes, so sort a permutation and apply it once.
    std::vector<int> order(FItems.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    // The items stay where they are until the order is complete, so the indexes given to compare
    // remain valid; compare must not change the list. An order of 2, 0, 1 puts the third item
    // first.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<TItem> sorted;
    sorted.reserve(FItems.size());
    for (int i : order) sorted.push_back(std::move(FItems[size_t(i)]));
    FItems = std::move(sorted);
    Changed();
}

void TStringList::SetSorted(bool value) {
    if (value == FSorted) return;
    // Sorting comes before the flag, because Find may be used as soon as FSorted is true.
    // Duplicates already present stay, and switching off leaves the order as it is.
    if (value) SortItems();
    FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
    if (value == FCaseSensitive) return;
    FCaseSensitive = value;
    // The old order need not hold under the new comparison. Changed is needed for an unsorted list
    // too, because the keys of the hashed list depend on case.
    if (FSorted) SortItems();
    Changed();
}

std::string TStringList::LineBreak() const {
    switch (TextLineBreakStyle) {
        case TTextLineBreakStyle::tlbsCRLF: return "\r\n";
        case TTextLineBreakStyle::tlbsCR: return "\r";
        case TTextLineBreakStyle::tlbsLF: break;
    }
    return "\n";
}

// Ends each item with a line break, the last one included: a and b give "a\nb\n" with the LF
// style. The first loop adds up the sizes so that the result is allocated once.
std::string TStringList::GetTextStr() const {
    std::string lb = LineBreak(), out;
    size_t n = 0;
    for (const auto& item : FItems) n += item.FString.size() + lb.size();
    out.reserve(n);
    for (const auto& item : FItems) {
        out += item.FString;
        out += lb;
    }
    return out;
}

// Accepts CR LF, a lone CR and a lone LF, even mixed: "a\r\n\nb" gives a, an empty item and b. A
// break at the very end adds no empty item, so text from GetTextStr does not gain one. Lines pass
// through Add, so a sorted list reorders them and applies Duplicates.
void TStringList::SetTextStr(const std::string& text) {
    Clear();
    size_t i = 0, n = text.size();
    while (i < n) {
        size_t start = i;
        while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
        Add(text.substr(start, i - start));
        if (i < n && text[i] == '\r') {
            ++i;
            if (i < n && text[i] == '\n') ++i;
        } else if (i < n) {
            ++i;
        }
    }
}

std::string TStringList::GetDelimitedText() const {
    return DelimitedText(Delimiter, QuoteChar);
}

std::string TStringList::DelimitedText(char delimiter, char quoteChar) const {
    // A single empty item is written as two quotes, since an empty result would read back as an
    // empty list.
    if (Count() == 1 && FItems[0].FString.empty()) return std::string(2, quoteChar);
    std::string out;
    for (const auto& item : FItems) {
        const std::string& s = item.FString;
        bool quote = false;
        for (char c : s) {
            // Quotes whatever SetDelimited would otherwise split or misread. Blanks and control
            // characters matter only without StrictDelimiter, where they separate items too.
            if (c == quoteChar || c == delimiter || (!StrictDelimiter && (unsigned char)c <= 32)) {
                quote = true;
                break;
            }
        }
        if (quote) {
            out += quoteChar;
            for (char c : s) {
                // A quote inside an item is doubled: a"b becomes "a""b" when the quote character
                // is ".
                if (c == quoteChar) out += quoteChar;
                out += c;
            }
            out += quoteChar;
        } else {
            out += s;
        }
        out += delimiter;
    }
    // Drops the delimiter written after the last item; an empty list has none to drop.
    if (!out.empty()) out.pop_back();
    return out;
}

void TStringList::SetDelimitedText(const std::string& text) {
    SetDelimited(text, Delimiter, QuoteChar);
}

// Splits the text into items and adds them through Add, replacing the present contents. Without
// StrictDelimiter, blanks around items are skipped and also separate them, so both "a b" and "a ,
// b" give a and b when the delimiter is a comma.
void TStringList::SetDelimited(const std::string& text, char delimiter, char quoteChar) {
    Clear();
    // The text ends at its first zero byte.
    size_t p = 0, n = std::min(text.size(), text.find('\0'));
    auto isBlank = [&](size_t i) { return i < n && (unsigned char)text[i] >= 1 && (unsigned char)text[i] <= 32; };
    if (!StrictDelimiter)
        while (isBlank(p)) ++p;
    while (p < n) {
        std::string item;
        if (text[p] == quoteChar) {
            // Up to the closing quote, a doubled quote standing for one; unterminated: the rest.
            ++p;
            while (p < n) {
                if (text[p] == quoteChar) {
                    if (p + 1 < n && text[p + 1] == quoteChar) {
                        item += quoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            size_t start = p;
            while (p < n && text[p] != delimiter && (StrictDelimiter || (unsigned char)text[p] > 32)) ++p;
            item = text.substr(start, p - start);
        }
        Add(item);
        if (!StrictDelimiter)
            while (isBlank(p)) ++p;
        if (p < n && text[p] == delimiter) {
            // A delimiter as the last character announces one more, empty item. The loop would end
            // without adding it, so "a," yields a and an empty string.
            if (p + 1 == n) Add(std::string());
            ++p;
            if (!StrictDelimiter)
                while (isBlank(p)) ++p;
        }
    }
}

std::string TStringList::GetCommaText() const {
    return DelimitedText(',', '"');
}

void TStringList::SetCommaText(const std::string& text) {
    SetDelimited(text, ',', '"');
}

std::string TStringList::ExtractName(const std::string& s) const {
    size_t p = s.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::GetName(int index) const {
    return ExtractName(Get(index));
}

// An item without the separator counts as a value with an empty name. Only the first separator
// splits, so "a=b=c" gives a and "b=c" when the separator is "=".
void TStringList::GetNameValue(int index, std::string& name, std::string& value) const {
    const std::string& s = Get(index);
    size_t p = s.find(NameValueSeparator);
    if (p == std::string::npos) {
        name.clear();
        value = s;
    } else {
        name = s.substr(0, p);
        value = s.substr(p + 1);
    }
}

std::string TStringList::GetValue(const std::string& name) const {
    int i = IndexOfName(name);
    if (i < 0) return std::string();
    const std::string& s = FItems[size_t(i)].FString;
    // The separator is certain to be found, as IndexOfName matches only items that contain it.
    return s.substr(s.find(NameValueSeparator) + 1);
}

// An empty value removes the first item of that name, or does nothing when there is none.
// Otherwise that item is replaced, keeping its object and data, or a new one is added.
void TStringList::SetValue(const std::string& name, const std::string& value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    std::string item = name + NameValueSeparator + value;
    if (i < 0) {
        AddObject(item, nullptr);
    } else if (FSorted) {
        // A sorted list cannot take a new string in place: move the item to its sorted place.
        TItem old = FItems[size_t(i)];
        EraseRaw(i);
        int at;
        Find(item, at);
        FItems.insert(FItems.begin() + at, TItem{item, old.FObject, old.FData});
        Changed();
    } else {
        FItems[size_t(i)].FString = item;
        Changed();
    }
}

// A negative index gives an empty string, so the result of a failed search can be passed in; an
// index past the end still raises.
std::string TStringList::GetValueFromIndex(int index) const {
    if (index < 0) return std::string();
    std::string name, value;
    GetNameValue(index, name, value);
    return value;
}

// An empty value deletes the item. An item without the separator has an empty name, so "abc" set
// to "x" becomes "=x" when the separator is "=".
void TStringList::SetValueFromIndex(int index, const std::string& value) {
    if (value.empty()) {
        Delete(index);
        return;
    }
    std::string name = ExtractName(Get(index));
    std::string item = name + NameValueSeparator + value;
    if (FSorted) {
        TItem old = FItems[size_t(index)];
        EraseRaw(index);
        int at;
        Find(item, at);
        FItems.insert(FItems.begin() + at, TItem{item, old.FObject, old.FData});
        Changed();
    } else {
        FItems[size_t(index)].FString = item;
        Changed();
    }
}

int TStringList::DoCompareText(std::string_view a, std::string_view b) const {
    return CompareListStrings(a, b, FCaseSensitive);
}

// ---- TStringListUTF8 -------------------------------------------------------------------------

TStringListUTF8::TStringListUTF8(bool sorted, bool caseSensitive) {
    SetCaseSensitive(caseSensitive);
    SetSorted(sorted);
}

TStringListUTF8::~TStringListUTF8() = default;

// Trimming changes which strings are equal and how they order, so a sorted list is sorted again.
void TStringListUTF8::SetTrimCompare(bool value) {
    if (value == FTrimCompare) return;
    FTrimCompare = value;
    if (GetSorted()) SortItems();
    Changed();
}

// Trims only for the comparison; the stored strings keep their blanks.
int TStringListUTF8::DoCompareText(std::string_view a, std::string_view b) const {
    if (FTrimCompare) {
        a = TrimControl(a);
        b = TrimControl(b);
    }
    return CompareListStrings(a, b, GetCaseSensitive());
}

void TStringListUTF8::LoadFromFile(const std::string& fileName) {
    SetTextStr(LoadTextFile(fileName, false));
}

bool TStringListUTF8::SaveToFile(const std::string& fileName) {
    return SaveTextFile(fileName, GetTextStr(), true);
}

bool TStringListUTF8::AddIfMissing(const std::string& s, TObject* obj) {
    int index;
    return AddIfMissing(s, obj, index);
}

// Returns true when s was added; index is its place in either case. On false, obj is not stored
// and remains the caller's. A sorted list inserts at the place Find gave, without consulting
// Duplicates, as s is known to be absent.
bool TStringListUTF8::AddIfMissing(const std::string& s, TObject* obj, int& index) {
    if (GetSorted()) {
        if (Find(s, index)) return false;
        InsertItem(index, s, obj);
        return true;
    }
    index = IndexOf(s);
    if (index >= 0) return false;
    index = AddObject(s, obj);
    return true;
}

bool TStringListUTF8::RemoveString(const std::string& s) {
    int i = IndexOf(s);
    if (i < 0) return false;
    Delete(i);
    return true;
}

// The string is copied out before Delete destroys it. An owned object is deleted with the item;
// ExtractItem hands it over instead.
bool TStringListUTF8::ExtractString(int index, std::string& s) {
    if (index < 0 || index >= Count()) {
        s.clear();
        return false;
    }
    s = FItems[size_t(index)].FString;
    Delete(index);
    return true;
}

bool TStringListUTF8::ExtractItem(int index, std::string& s, TObject*& obj) {
    if (index < 0 || index >= Count()) {
        s.clear();
        obj = nullptr;
        return false;
    }
    s = FItems[size_t(index)].FString;
    obj = GetObject(index);
    // Detaches the object first, so Delete does not free it even when OwnsObjects is set; the
    // caller now holds it.
    PutObject(index, nullptr);
    Delete(index);
    return true;
}

void TStringListUTF8::RemoveName(const std::string& name) {
    int i = IndexOfName(name);
    if (i >= 0) Delete(i);
}

void TStringListUTF8::RemoveObject(const TObject* obj) {
    for (int i = Count() - 1; i >= 0; --i)
        if (GetObject(i) == obj) Delete(i);
}

void TStringListUTF8::SetCount(int n) {
    // A negative count is ignored, not raised.
    if (n < 0 || n == Count()) return;
    if (n > Count()) {
        SetCapacity(n);
        // A sorted list takes the empty items at their sorted place, whatever the duplicates rule.
        int at = Count();
        if (GetSorted()) Find(std::string(), at);
        while (Count() < n) InsertItem(at, std::string(), nullptr);
    } else {
        while (Count() > n) Delete(Count() - 1);
        SetCapacity(n);
    }
}

// Only grows the list. The empty items go through AddObject, so here, unlike in SetCount, a sorted
// list applies its duplicates rule.
void TStringListUTF8::SetMinCount(int n) {
    if (Count() >= n) return;
    SetCapacity(n);
    while (Count() < n) {
        int before = Count();
        AddObject(std::string(), nullptr);
        if (Count() == before) break;  // a sorted list that ignores duplicates takes one "" only
    }
}

TStringDynArray TStringListUTF8::ToArray() const {
    TStringDynArray out;
    out.reserve(FItems.size());
    for (const auto& item : FItems) out.push_back(item.FString);
    return out;
}

TStringDynArray TStringListUTF8::ToArrayOfObject(const TObject* obj) const {
    TStringDynArray out;
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == obj) out.push_back(FItems[size_t(i)].FString);
    return out;
}

void TStringListUTF8::FromArray(const TStringDynArray& values) {
    Clear();
    SetCapacity(int(values.size()));
    // Add applies the sort order and the duplicates rule, so a sorted list may end up with fewer
    // items than values.
    for (const auto& v : values) Add(v);
}

// The result tells whether s is present; obj can be null on true, when the item carries no object.
bool TStringListUTF8::FindObject(const std::string& s, TObject*& obj) const {
    int i = IndexOf(s);
    obj = i >= 0 ? GetObject(i) : nullptr;
    return i >= 0;
}

// Deletes the objects whether or not OwnsObjects is set, and keeps the strings. Each pointer is
// cleared before its object goes, so a destructor that looks at the list does not meet it there.
void TStringListUTF8::FreeObjects() {
    for (int i = 0; i < Count(); ++i) {
        TObject* obj = GetObject(i);
        PutObject(i, nullptr);
        delete obj;
    }
}

void TIStringListUTF8::AddStrings(const IPtr<IFPStringListUTF8>& list, bool clearFirst) {
    // A null list counts as an empty one: with clearFirst this list is emptied, otherwise nothing
    // changes.
    if (!list) {
        if (clearFirst) Clear();
        return;
    }
    TStringListUTF8::AddStrings(*list->Instance(), clearFirst);
}

// ---- TFileNameList ---------------------------------------------------------------------------

TFileNameList::TFileNameList(bool sorted) : TIStringListUTF8(false, false) {
    SetSorted(sorted);
}

// CompareFileNames alone decides, so the CaseSensitive setting has no effect on this comparison.
int TFileNameList::DoCompareText(std::string_view a, std::string_view b) const {
    return CompareFileNames(a, b);
}

void TFileNameList::RemoveMissing(bool keepFolders) {
    // Runs backwards so that a deletion does not shift items still to be checked. The reference
    // name is not used after Delete.
    for (int i = Count() - 1; i >= 0; --i) {
        const std::string& name = Get(i);
        if (CheckFileExists(name, false) || (keepFolders && CheckDirExists(name, false))) continue;
        Delete(i);
    }
}

// ---- TDataStringList -------------------------------------------------------------------------

TDataStringList::TDataStringList(int dataSize, TDataEvent onFreeData, bool sorted, TDataEvent onInitData)
    : TIStringListUTF8(false, false),
      DataSize(dataSize < 0 ? 0 : dataSize),
      OnFreeData(std::move(onFreeData)),
      OnInitData(std::move(onInitData)) {
    SetSorted(sorted);
}

TDataStringList::~TDataStringList() {
    for (int i = 0; i < Count(); ++i) FreeItem(i);
    ClearRaw();
    OwnsObjects = false;
}

// Gives a zero-filled block of DataSize bytes, suitable for passing to AddObjectData; null when
// the list keeps no data or memory runs out. FreeItem releases blocks with std::free, so one made
// elsewhere must come from the same C allocator.
void* TDataStringList::AllocData() const {
    return DataSize > 0 ? std::calloc(1, size_t(DataSize)) : nullptr;
}

void* TDataStringList::GetData(int index) const {
    CheckIndex(index);
    return FItems[size_t(index)].FData;
}

void TDataStringList::InsertItem(int index, const std::string& s, TObject* obj) {
    InsertItemData(s, obj, index, nullptr);
}

// With a data size above 0 the item ends up with a block: the given one, taken over without
// running the init steps, or a new zeroed one. With a size of 0, data is ignored.
void TDataStringList::InsertItemData(const std::string& s, TObject* obj, int index, void* data) {
    if (index < 0 || index > Count()) Error(SListIndexError, index);
    InsertRaw(index, s, obj);
    if (DataSize == 0) return;
    if (data) {
        FItems[size_t(index)].FData = data;
        return;
    }
    data = std::calloc(1, size_t(DataSize));
    if (!data) {
        // Takes the item out again so that none is left without its block; obj is not deleted.
        EraseRaw(index);
        throw std::bad_alloc();
    }
    // The block is attached before the init steps, so if one of them throws, the item already
    // holds it and it is freed with the list.
    FItems[size_t(index)].FData = data;
    DoInitData(data);
    if (OnInitData) OnInitData(data);
}

int TDataStringList::AddObjectData(const std::string& s, TObject* obj, void* data) {
    int index = Count();
    if (GetSorted() && Find(s, index)) {
        // The existing item is kept; neither obj nor data is stored, so both stay with the caller.
        if (Duplicates == TDuplicates::dupIgnore) return index;
        if (Duplicates == TDuplicates::dupError) Error(SDuplicateString, 0);
    }
    InsertItemData(s, obj, index, data);
    return index;
}

int TDataStringList::IndexOfData(void* data) const {
    for (int i = 0; i < Count(); ++i)
        if (DoCompareData(data, FItems[size_t(i)].FData) == 0) return i;
    return -1;
}

// Releases the data and an owned object but leaves the item in the list, so callers erase it
// afterwards. An exception from the free step is logged, and the block is still freed. The item is
// used again after that step, so the handler must not add or remove items.
void TDataStringList::FreeItem(int index) noexcept {
    TItem& item = FItems[size_t(index)];
    if (DataSize > 0 && item.FData) {
        void* data = std::exchange(item.FData, nullptr);
        try {
            DoFreeData(data);
        } catch (const std::exception& e) {
            LogError(std::string("Freeing a list item's data: ") + e.what());
        }
        std::free(data);
    }
    if (OwnsObjects) delete std::exchange(item.FObject, nullptr);
}

void TDataStringList::Delete(int index) {
    CheckIndex(index);
    FreeItem(index);
    EraseRaw(index);
}

void TDataStringList::Clear() {
    if (Count() == 0) return;
    for (int i = 0; i < Count(); ++i) FreeItem(i);
    ClearRaw();
}

void TDataStringList::DoFreeData(void* data) {
    if (OnFreeData) OnFreeData(data);
}

int TDataStringList::DoCompareData(void* data1, void* data2) const {
    // Without a comparison handler nothing compares equal, so IndexOfData returns -1 even for the
    // very same pointer.
    return OnCompareData ? OnCompareData(data1, data2) : -1;
}

// Empty hook for derived classes; it runs on a new zeroed block before OnInitData.
void TDataStringList::DoInitData(void*) {}

// ---- TStringListHashed -----------------------------------------------------------------------

struct TStringListHashed::THash {
    bool Valid = false;
    std::unordered_map<std::string, int> Index;  // key -> lowest index
};

TStringListHashed::TStringListHashed() : FHash(std::make_unique<THash>()) {}
TStringListHashed::~TStringListHashed() = default;

// Only marks the index stale. The next IndexOf rebuilds it, so a long run of additions costs one
// rebuild and not one for each.
void TStringListHashed::Changed() {
    if (FHash) FHash->Valid = false;
}

// Looks up exact strings, or lower-cased ones when case does not matter. A call after a change
// rewrites the index although the method is const, so simultaneous calls from several threads need
// a lock around them.
int TStringListHashed::IndexOf(const std::string& s) const {
    auto key = [this](const std::string& v) { return GetCaseSensitive() ? v : LowerCaseUTF8(v); };
    if (!FHash->Valid) {
        FHash->Index.clear();
        FHash->Index.reserve(FItems.size());
        // Runs from the end so that a lower index overwrites a higher one: for a, b, a the key a
        // ends with 0, the first match a linear search would give.
        for (int i = Count() - 1; i >= 0; --i) FHash->Index[key(FItems[size_t(i)].FString)] = i;
        FHash->Valid = true;
    }
    auto it = FHash->Index.find(key(s));
    return it == FHash->Index.end() ? -1 : it->second;
}

bool TStringListHashed::Find(const std::string& s, int& index) const {
    index = IndexOf(s);
    return index != -1;
}

// ---- Factories -------------------------------------------------------------------------------

IPtr<IFPStringListUTF8> NewStringListUTF8(bool sorted, bool caseSensitive, const std::string& fileName) {
    IPtr<IFPStringListUTF8> list(new TIStringListUTF8(sorted, caseSensitive));
    // The list is already held by its reference here, so it is released if loading raises.
    if (!fileName.empty()) list->LoadFromFile(fileName);
    return list;
}

IPtr<IFPFileNameList> NewFileNameList(bool sorted, const std::string& fileName) {
    IPtr<IFPFileNameList> list(new TIFileNameList(sorted));
    if (!fileName.empty()) list->LoadFromFile(fileName);
    return list;
}

IPtr<IFPDataStringList> NewDataStringList(int dataSize, TDataEvent onFreeData, bool sorted, TDataEvent onInitData) {
    return IPtr<IFPDataStringList>(new TIDataStringList(dataSize, std::move(onFreeData), sorted, std::move(onInitData)));
}

}  // namespace orvik
