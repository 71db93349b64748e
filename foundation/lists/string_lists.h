// String lists: the base list, the UTF-8 list, the file-name list, the data list (a fixed-size record
// per item), the hashed list, and their reference-counted interface forms.
// Positions are 0-based; -1 means "none" (the lists index with int, as the list messages do).
#pragma once

#include "foundation/core/base.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// Failures of the list operations (bad index, sorted-list insert, refused duplicate).
class EStringListError : public Exception {
public:
    using Exception::Exception;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };
enum class TTextLineBreakStyle { tlbsLF, tlbsCRLF, tlbsCR };

using TStringDynArray = std::vector<std::string>;

// The general string list: (string, object) items, optionally sorted, with a duplicates rule, owned
// objects, delimited text and "name=value" items. Searching and sorting go through DoCompareText.
class TStringList : public TObject {
public:
    TStringList() = default;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    ~TStringList() override;

    int Count() const noexcept { return int(FItems.size()); }
    int GetCount() const noexcept { return Count(); }
    int GetCapacity() const noexcept { return int(FItems.capacity()); }
    void SetCapacity(int n);

    const std::string& Get(int index) const;
    const std::string& operator[](int index) const { return Get(index); }
    // Replaces the string of an item; not allowed on a sorted list.
    void Put(int index, const std::string& s);
    virtual TObject* GetObject(int index) const;
    virtual void PutObject(int index, TObject* obj);

    int Add(const std::string& s);
    int AddObject(const std::string& s, TObject* obj);
    // Adds every line of Text (split as SetTextStr splits).
    void AddText(const std::string& text);
    void AddStrings(const TStringList& list, bool clearFirst = false);
    void Insert(int index, const std::string& s);
    void InsertObject(int index, const std::string& s, TObject* obj);
    virtual void Delete(int index);
    virtual void Clear();
    void Exchange(int index1, int index2);
    // Moves an item (string, object and record) to NewIndex; not allowed on a sorted list.
    void Move(int curIndex, int newIndex);

    // Binary search of a sorted list. Found: true and the lowest index of an equal item;
    // not found: false and the index at which S belongs.
    bool Find(const std::string& s, int& index) const;
    virtual int IndexOf(const std::string& s) const;
    int IndexOfName(const std::string& name) const;
    int IndexOfObject(const TObject* obj) const;

    void Sort();
    // Compare gets the list and two indexes; the list must not be sorted.
    void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);

    bool GetSorted() const noexcept { return FSorted; }
    void SetSorted(bool value);
    bool GetCaseSensitive() const noexcept { return FCaseSensitive; }
    virtual void SetCaseSensitive(bool value);
    TDuplicates Duplicates = TDuplicates::dupIgnore;
    bool OwnsObjects = false;
    bool GetOwnsObjects() const noexcept { return OwnsObjects; }
    void SetOwnsObjects(bool value) noexcept { OwnsObjects = value; }

    // Text settings.
    char Delimiter = ',';
    char QuoteChar = '"';
    char NameValueSeparator = '=';
    bool StrictDelimiter = false;
    bool GetStrictDelimiter() const noexcept { return StrictDelimiter; }
    void SetStrictDelimiter(bool value) noexcept { StrictDelimiter = value; }
    // Line break written after every item by GetTextStr; LF, the platform's, by default.
    TTextLineBreakStyle TextLineBreakStyle = TTextLineBreakStyle::tlbsLF;
    TTextLineBreakStyle GetTextLineBreakStyle() const noexcept { return TextLineBreakStyle; }
    void SetTextLineBreakStyle(TTextLineBreakStyle value) noexcept { TextLineBreakStyle = value; }
    std::string LineBreak() const;

    // Every item followed by the line break.
    std::string GetTextStr() const;
    std::string GetText() const { return GetTextStr(); }
    // Clears the list and adds the lines of Text, split at CR, LF or CR LF; a final line break
    // adds no empty item.
    void SetTextStr(const std::string& text);
    void SetText(const std::string& text) { SetTextStr(text); }
    std::string GetDelimitedText() const;
    void SetDelimitedText(const std::string& text);
    // Delimited text with "," and the double quote, whatever Delimiter and QuoteChar are.
    std::string GetCommaText() const;
    void SetCommaText(const std::string& text);

    // "name=value" items. An item without the separator has an empty name and is all value.
    std::string ExtractName(const std::string& s) const;
    std::string GetName(int index) const;
    std::string GetValue(const std::string& name) const;
    // Sets the value of the item Name; an empty value deletes the item; a new name is added.
    void SetValue(const std::string& name, const std::string& value);
    std::string GetValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const std::string& value);
    void GetNameValue(int index, std::string& name, std::string& value) const;

    // Negative, 0 or positive: the comparison behind every search and sort of the list.
    virtual int DoCompareText(std::string_view a, std::string_view b) const;
    int CompareStrings(std::string_view a, std::string_view b) const { return DoCompareText(a, b); }

protected:
    struct TItem {
        std::string FString;
        TObject* FObject = nullptr;
        void* FData = nullptr;  // the data record of a data list
    };

    // Every insertion ends here; data lists override it to create the item's record.
    virtual void InsertItem(int index, const std::string& s, TObject* obj);
    // Inserts without any hook.
    void InsertRaw(int index, const std::string& s, TObject* obj);
    // Removes items without freeing anything.
    void EraseRaw(int index);
    void ClearRaw() noexcept;
    // Called after every change of the items or of the comparison.
    virtual void Changed() {}
    void CheckIndex(int index) const;
    [[noreturn]] static void Error(const char* fmt, int index);
    void SortItems();
    void FreeOwnedObjects() noexcept;
    std::string DelimitedText(char delimiter, char quoteChar) const;
    void SetDelimited(const std::string& text, char delimiter, char quoteChar);

    std::vector<TItem> FItems;

private:
    bool FSorted = false;
    bool FCaseSensitive = false;
};

// The UTF-8 list: compares by the UTF-8 rules, optionally on trimmed strings, loads and saves
// plain text files, and has the list helpers that the rest of the program relies on.
class TStringListUTF8 : public TStringList {
public:
    TStringListUTF8(bool sorted = false, bool caseSensitive = false);
    ~TStringListUTF8() override;

    // Compare strings without their leading and trailing characters 0..32.
    bool GetTrimCompare() const noexcept { return FTrimCompare; }
    void SetTrimCompare(bool value);

    int DoCompareText(std::string_view a, std::string_view b) const override;

    // The file's bytes as they are (no line-break or encoding change); a missing or unreadable
    // file gives an empty list.
    virtual void LoadFromFile(const std::string& fileName);
    // Writes GetTextStr; false when it could not be written (the failure is reported).
    virtual bool SaveToFile(const std::string& fileName);

    // Adds (S, Obj) when S is not in the list; true when added. Index is the new or existing item.
    // A sorted list inserts at the Find position whatever the duplicates rule.
    bool AddIfMissing(const std::string& s, TObject* obj = nullptr);
    bool AddIfMissing(const std::string& s, TObject* obj, int& index);
    bool RemoveString(const std::string& s);
    // S := item Index and the item is deleted; false (S empty) when Index is out of range.
    bool ExtractString(int index, std::string& s);
    // As ExtractString, also handing out the object: it is never freed, even by a list that owns
    // its objects, since the caller receives it.
    bool ExtractItem(int index, std::string& s, TObject*& obj);
    void RemoveName(const std::string& name);
    void RemoveObject(const TObject* obj);
    // Makes the list exactly N items long: adds ("", nil) items or deletes from the end. N < 0: nothing.
    void SetCount(int n);
    void SetMinCount(int n);
    TStringDynArray ToArray() const;
    TStringDynArray ToArrayOfObject(const TObject* obj) const;
    void FromArray(const TStringDynArray& values);
    bool FindObject(const std::string& s, TObject*& obj) const;
    // Deletes every item's object and sets it to nil; the strings stay.
    void FreeObjects();

private:
    bool FTrimCompare = false;
};

// Interfaces ----------------------------------------------------------------------------------

class IFPObject : public virtual IInterface {
public:
    virtual TObject* GetInstance() = 0;
};

class IFPStringListUTF8 : public virtual IFPObject {
public:
    // The implementing list, for the class's own operations.
    virtual TStringListUTF8* Instance() = 0;

    virtual int Add(const std::string& s) = 0;
    virtual int AddObject(const std::string& s, TObject* obj) = 0;
    virtual void AddText(const std::string& text) = 0;
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    virtual bool GetStrictDelimiter() const = 0;
    virtual bool RemoveString(const std::string& s) = 0;
    virtual void Exchange(int index1, int index2) = 0;
    virtual const std::string& Get(int index) const = 0;
    virtual int GetCapacity() const = 0;
    virtual std::string GetCommaText() const = 0;
    virtual int GetCount() const = 0;
    virtual std::string GetDelimitedText() const = 0;
    virtual TTextLineBreakStyle GetTextLineBreakStyle() const = 0;
    virtual std::string GetName(int index) const = 0;
    virtual TObject* GetObject(int index) const = 0;
    virtual std::string GetText() const = 0;
    virtual std::string GetTextStr() const = 0;
    virtual std::string GetValue(const std::string& name) const = 0;
    virtual std::string GetValueFromIndex(int index) const = 0;
    virtual int IndexOf(const std::string& s) const = 0;
    virtual int IndexOfName(const std::string& name) const = 0;
    virtual int IndexOfObject(const TObject* obj) const = 0;
    virtual void Insert(int index, const std::string& s) = 0;
    virtual void InsertObject(int index, const std::string& s, TObject* obj) = 0;
    virtual void LoadFromFile(const std::string& fileName) = 0;
    virtual void Move(int curIndex, int newIndex) = 0;
    virtual void Put(int index, const std::string& s) = 0;
    virtual void PutObject(int index, TObject* obj) = 0;
    virtual bool SaveToFile(const std::string& fileName) = 0;
    virtual void SetCapacity(int n) = 0;
    virtual void SetCommaText(const std::string& text) = 0;
    virtual void SetDelimitedText(const std::string& text) = 0;
    virtual void SetTextLineBreakStyle(TTextLineBreakStyle value) = 0;
    virtual void SetStrictDelimiter(bool value) = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void GetNameValue(int index, std::string& name, std::string& value) const = 0;
    virtual std::string ExtractName(const std::string& s) const = 0;
    virtual void SetTextStr(const std::string& text) = 0;
    virtual void SetValue(const std::string& name, const std::string& value) = 0;
    virtual void SetValueFromIndex(int index, const std::string& value) = 0;
    // Appends every item of List, after clearing this list when ClearFirst is set.
    virtual void AddStrings(const IPtr<IFPStringListUTF8>& list, bool clearFirst) = 0;
    virtual bool GetCaseSensitive() const = 0;
    virtual bool GetSorted() const = 0;
    virtual void SetCaseSensitive(bool value) = 0;
    virtual void SetSorted(bool value) = 0;
    virtual bool AddIfMissing(const std::string& s, TObject* obj = nullptr) = 0;
    virtual bool ExtractString(int index, std::string& s) = 0;
    virtual bool ExtractItem(int index, std::string& s, TObject*& obj) = 0;
    virtual void RemoveName(const std::string& name) = 0;
    virtual void RemoveObject(const TObject* obj) = 0;
    virtual bool Find(const std::string& s, int& index) const = 0;
    virtual bool FindObject(const std::string& s, TObject*& obj) const = 0;
    virtual void Sort() = 0;
    virtual TStringDynArray ToArray() const = 0;
    virtual TStringDynArray ToArrayOfObject(const TObject* obj) const = 0;
    virtual void FromArray(const TStringDynArray& values) = 0;

    // Conveniences on top of the operations above.
    int Count() const { return GetCount(); }
    const std::string& operator[](int index) const { return Get(index); }
};

// The UTF-8 list with a reference count; the last Release frees it.
class TIStringListUTF8 : public TStringListUTF8, public TInterfacedObject, public virtual IFPStringListUTF8 {
public:
    using TStringListUTF8::TStringListUTF8;
    using TStringListUTF8::AddIfMissing;
    using TStringListUTF8::AddStrings;

    TObject* GetInstance() override { return this; }
    TStringListUTF8* Instance() override { return this; }

    int Add(const std::string& s) override { return TStringListUTF8::Add(s); }
    int AddObject(const std::string& s, TObject* obj) override { return TStringListUTF8::AddObject(s, obj); }
    void AddText(const std::string& text) override { TStringListUTF8::AddText(text); }
    void Clear() override { TStringListUTF8::Clear(); }
    void Delete(int index) override { TStringListUTF8::Delete(index); }
    bool GetStrictDelimiter() const override { return TStringListUTF8::GetStrictDelimiter(); }
    bool RemoveString(const std::string& s) override { return TStringListUTF8::RemoveString(s); }
    void Exchange(int i1, int i2) override { TStringListUTF8::Exchange(i1, i2); }
    const std::string& Get(int index) const override { return TStringListUTF8::Get(index); }
    int GetCapacity() const override { return TStringListUTF8::GetCapacity(); }
    std::string GetCommaText() const override { return TStringListUTF8::GetCommaText(); }
    int GetCount() const override { return TStringListUTF8::GetCount(); }
    std::string GetDelimitedText() const override { return TStringListUTF8::GetDelimitedText(); }
    TTextLineBreakStyle GetTextLineBreakStyle() const override { return TextLineBreakStyle; }
    std::string GetName(int index) const override { return TStringListUTF8::GetName(index); }
    TObject* GetObject(int index) const override { return TStringListUTF8::GetObject(index); }
    std::string GetText() const override { return TStringListUTF8::GetText(); }
    std::string GetTextStr() const override { return TStringListUTF8::GetTextStr(); }
    std::string GetValue(const std::string& name) const override { return TStringListUTF8::GetValue(name); }
    std::string GetValueFromIndex(int index) const override { return TStringListUTF8::GetValueFromIndex(index); }
    int IndexOf(const std::string& s) const override { return TStringListUTF8::IndexOf(s); }
    int IndexOfName(const std::string& name) const override { return TStringListUTF8::IndexOfName(name); }
    int IndexOfObject(const TObject* obj) const override { return TStringListUTF8::IndexOfObject(obj); }
    void Insert(int index, const std::string& s) override { TStringListUTF8::Insert(index, s); }
    void InsertObject(int index, const std::string& s, TObject* obj) override {
        TStringListUTF8::InsertObject(index, s, obj);
    }
    void LoadFromFile(const std::string& fileName) override { TStringListUTF8::LoadFromFile(fileName); }
    void Move(int cur, int to) override { TStringListUTF8::Move(cur, to); }
    void Put(int index, const std::string& s) override { TStringListUTF8::Put(index, s); }
    void PutObject(int index, TObject* obj) override { TStringListUTF8::PutObject(index, obj); }
    bool SaveToFile(const std::string& fileName) override { return TStringListUTF8::SaveToFile(fileName); }
    void SetCapacity(int n) override { TStringListUTF8::SetCapacity(n); }
    void SetCommaText(const std::string& text) override { TStringListUTF8::SetCommaText(text); }
    void SetDelimitedText(const std::string& text) override { TStringListUTF8::SetDelimitedText(text); }
    void SetTextLineBreakStyle(TTextLineBreakStyle value) override { TextLineBreakStyle = value; }
    void SetStrictDelimiter(bool value) override { StrictDelimiter = value; }
    void SetText(const std::string& text) override { TStringListUTF8::SetText(text); }
    void GetNameValue(int index, std::string& name, std::string& value) const override {
        TStringListUTF8::GetNameValue(index, name, value);
    }
    std::string ExtractName(const std::string& s) const override { return TStringListUTF8::ExtractName(s); }
    void SetTextStr(const std::string& text) override { TStringListUTF8::SetTextStr(text); }
    void SetValue(const std::string& name, const std::string& value) override {
        TStringListUTF8::SetValue(name, value);
    }
    void SetValueFromIndex(int index, const std::string& value) override {
        TStringListUTF8::SetValueFromIndex(index, value);
    }
    void AddStrings(const IPtr<IFPStringListUTF8>& list, bool clearFirst) override;
    bool GetCaseSensitive() const override { return TStringListUTF8::GetCaseSensitive(); }
    bool GetSorted() const override { return TStringListUTF8::GetSorted(); }
    void SetCaseSensitive(bool value) override { TStringListUTF8::SetCaseSensitive(value); }
    void SetSorted(bool value) override { TStringListUTF8::SetSorted(value); }
    bool AddIfMissing(const std::string& s, TObject* obj = nullptr) override { return TStringListUTF8::AddIfMissing(s, obj); }
    bool ExtractString(int index, std::string& s) override { return TStringListUTF8::ExtractString(index, s); }
    bool ExtractItem(int index, std::string& s, TObject*& obj) override {
        return TStringListUTF8::ExtractItem(index, s, obj);
    }
    void RemoveName(const std::string& name) override { TStringListUTF8::RemoveName(name); }
    void RemoveObject(const TObject* obj) override { TStringListUTF8::RemoveObject(obj); }
    bool Find(const std::string& s, int& index) const override { return TStringListUTF8::Find(s, index); }
    bool FindObject(const std::string& s, TObject*& obj) const override { return TStringListUTF8::FindObject(s, obj); }
    void Sort() override { TStringListUTF8::Sort(); }
    TStringDynArray ToArray() const override { return TStringListUTF8::ToArray(); }
    TStringDynArray ToArrayOfObject(const TObject* obj) const override { return TStringListUTF8::ToArrayOfObject(obj); }
    void FromArray(const TStringDynArray& values) override { TStringListUTF8::FromArray(values); }

    using TStringListUTF8::Count;
    using TStringListUTF8::operator[];
};

// File names, compared by the program's one file-name comparison whatever CaseSensitive says.
class TFileNameList : public TIStringListUTF8 {
public:
    explicit TFileNameList(bool sorted = false);
    int DoCompareText(std::string_view a, std::string_view b) const override;
    // Deletes, from the last item to the first, every name that is not an existing file (or, with
    // KeepFolders, an existing folder).
    void RemoveMissing(bool keepFolders);
};

class IFPFileNameList : public virtual IFPStringListUTF8 {
public:
    virtual void RemoveMissing(bool keepFolders) = 0;
};

class TIFileNameList : public TFileNameList, public virtual IFPFileNameList {
public:
    using TFileNameList::TFileNameList;
    void RemoveMissing(bool keepFolders) override { TFileNameList::RemoveMissing(keepFolders); }
};

using TDataEvent = std::function<void(void* data)>;
using TDataCompareEvent = std::function<int(void* data1, void* data2)>;

// A list whose every item carries a data record of DataSize bytes that the list allocates (zero
// filled, then initialised), owns and frees. Records live at stable addresses until their item is
// deleted. A record handed to AddObjectData/InsertItemData must come from AllocData (or malloc).
class TDataStringList : public TIStringListUTF8 {
public:
    TDataStringList(int dataSize, TDataEvent onFreeData = nullptr, bool sorted = false, TDataEvent onInitData = nullptr);
    ~TDataStringList() override;

    const int DataSize;
    TDataCompareEvent OnCompareData;
    TDataEvent OnFreeData;
    TDataEvent OnInitData;

    // The record of item Index; nil when DataSize is 0.
    virtual void* GetData(int index) const;
    // Adds an item with the given record (nil: a new one). On a sorted list that holds S already,
    // duplicates ignored: the existing index is returned and Data stays the caller's.
    int AddObjectData(const std::string& s, TObject* obj, void* data);
    void InsertItemData(const std::string& s, TObject* obj, int index, void* data);
    // First item whose record DoCompareData finds equal to Data; -1 when none.
    int IndexOfData(void* data) const;

    void Delete(int index) override;
    void Clear() override;

    // A zero-filled block of DataSize bytes, for records handed to AddObjectData.
    void* AllocData() const;

protected:
    void InsertItem(int index, const std::string& s, TObject* obj) override;
    virtual void DoFreeData(void* data);
    virtual int DoCompareData(void* data1, void* data2) const;
    virtual void DoInitData(void* data);
    void FreeItem(int index) noexcept;
};

class IFPDataStringList : public virtual IFPStringListUTF8 {
public:
    virtual void* GetData(int index) const = 0;
    virtual int IndexOfData(void* data) const = 0;
};

class TIDataStringList : public TDataStringList, public virtual IFPDataStringList {
public:
    using TDataStringList::TDataStringList;
    void* GetData(int index) const override { return TDataStringList::GetData(index); }
    int IndexOfData(void* data) const override { return TDataStringList::IndexOfData(data); }
};

// A list whose IndexOf and Find go through a hash of the strings; Find works unsorted too.
class TStringListHashed : public TStringList {
public:
    TStringListHashed();
    ~TStringListHashed() override;
    int IndexOf(const std::string& s) const override;
    bool Find(const std::string& s, int& index) const;

protected:
    void Changed() override;

private:
    struct THash;
    std::unique_ptr<THash> FHash;
};

IPtr<IFPStringListUTF8> NewStringListUTF8(bool sorted = false, bool caseSensitive = false,
                                          const std::string& fileName = std::string());
IPtr<IFPFileNameList> NewFileNameList(bool sorted = false, const std::string& fileName = std::string());
IPtr<IFPDataStringList> NewDataStringList(int dataSize, TDataEvent onFreeData = nullptr, bool sorted = false,
                                          TDataEvent onInitData = nullptr);

// The comparison of the UTF-8 lists: bytes, or the lower-cased texts without CaseSensitive.
int CompareListStrings(std::string_view a, std::string_view b, bool caseSensitive);

}  // namespace orvik
