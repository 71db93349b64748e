// Lists shared between threads: string lists behind a re-entrant lock of their own, the generic
// list of typed records, and the method list that handler lists are built on.
#pragma once

#include "foundation/lists/string_lists.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvik {

// Holds a list's lock for a scope and gives access to the inner list meanwhile.
template <class T>
class TLockedList {
public:
    TLockedList(std::recursive_mutex& lock, T* list) : FLock(lock), FList(list) {}
    T* operator->() const noexcept { return FList; }
    T& operator*() const noexcept { return *FList; }
    T* get() const noexcept { return FList; }

private:
    std::unique_lock<std::recursive_mutex> FLock;
    T* FList;
};

// The operations that the three thread-safe string lists share; each runs under the list's lock.
class IFPThreadStringListBase : public virtual IInterface {
public:
    virtual std::string Get(int index) const = 0;
    virtual TObject* GetObject(int index) const = 0;
    virtual bool GetOwnsObjects() const = 0;
    virtual bool GetSorted() const = 0;
    virtual std::string GetValue(const std::string& name) const = 0;
    virtual void Put(int index, const std::string& s) = 0;
    virtual void PutObject(int index, TObject* obj) = 0;
    virtual void SetOwnsObjects(bool value) = 0;
    virtual void SetSorted(bool value) = 0;
    virtual void SetValue(const std::string& name, const std::string& value) = 0;
    virtual int Add(const std::string& s) = 0;
    virtual bool RemoveString(const std::string& s) = 0;
    virtual bool ExtractString(int index, std::string& s) = 0;
    // ExtractString of the last item; false and S empty when the list is empty.
    virtual bool ExtractLast(std::string& s) = 0;
    virtual void RemoveName(const std::string& name) = 0;
    virtual void RemoveObject(const TObject* obj) = 0;
    virtual int AddObject(const std::string& s, TObject* obj) = 0;
    virtual void Insert(int index, const std::string& s) = 0;
    virtual void InsertObject(int index, const std::string& s, TObject* obj) = 0;
    virtual void Delete(int index) = 0;
    virtual bool IsEmpty() const = 0;
    virtual int Count() const = 0;
    virtual void SetCount(int n) = 0;
    virtual void Clear() = 0;
    virtual void LoadFromFile(const std::string& fileName) = 0;
    virtual bool SaveToFile(const std::string& fileName) = 0;
    virtual void AddStrings(const IPtr<IFPStringListUTF8>& list, bool clearFirst) = 0;
    // Appends this list's items to Dest; this list stays as it is.
    virtual void CopyTo(const IPtr<IFPStringListUTF8>& dest) = 0;
    virtual TStringDynArray ToArray() const = 0;
    virtual TStringDynArray ToArrayOfObject(const TObject* obj) const = 0;
    virtual void FromArray(const TStringDynArray& values) = 0;
    virtual bool Find(const std::string& s, int& index) const = 0;
    virtual int IndexOf(const std::string& s) const = 0;
    virtual bool FindObject(const std::string& s, TObject*& obj) const = 0;
    virtual int IndexOfObject(const TObject* obj) const = 0;
};

// The common base: one inner list, kept alive by its interface reference, and one re-entrant lock.
// Errors of the inner list reach the caller after the lock has been released.
class TThreadStringListBase : public TInterfacedObject, public virtual IFPThreadStringListBase {
public:
    ~TThreadStringListBase() override;

    std::string Get(int index) const override;
    TObject* GetObject(int index) const override;
    bool GetOwnsObjects() const override;
    bool GetSorted() const override;
    std::string GetValue(const std::string& name) const override;
    void Put(int index, const std::string& s) override;
    void PutObject(int index, TObject* obj) override;
    void SetOwnsObjects(bool value) override;
    void SetSorted(bool value) override;
    void SetValue(const std::string& name, const std::string& value) override;
    int Add(const std::string& s) override;
    bool RemoveString(const std::string& s) override;
    bool ExtractString(int index, std::string& s) override;
    bool ExtractLast(std::string& s) override;
    bool ExtractLast(std::string& s, TObject*& obj);
    bool ExtractItem(int index, std::string& s, TObject*& obj);
    void RemoveName(const std::string& name) override;
    void RemoveObject(const TObject* obj) override;
    int AddObject(const std::string& s, TObject* obj) override;
    void Insert(int index, const std::string& s) override;
    void InsertObject(int index, const std::string& s, TObject* obj) override;
    void Delete(int index) override;
    bool IsEmpty() const override;
    int Count() const override;
    void SetCount(int n) override;
    void Clear() override;
    void LoadFromFile(const std::string& fileName) override;
    bool SaveToFile(const std::string& fileName) override;
    void AddStrings(const IPtr<IFPStringListUTF8>& list, bool clearFirst) override;
    void CopyTo(const IPtr<IFPStringListUTF8>& dest) override;
    TStringDynArray ToArray() const override;
    TStringDynArray ToArrayOfObject(const TObject* obj) const override;
    void FromArray(const TStringDynArray& values) override;
    bool Find(const std::string& s, int& index) const override;
    int IndexOf(const std::string& s) const override;
    bool FindObject(const std::string& s, TObject*& obj) const override;
    int IndexOfObject(const TObject* obj) const override;

    // Explicit locking: the lock is re-entrant, so the holder may call the operations above.
    void Lock() const { FLock.lock(); }
    void Unlock() const { FLock.unlock(); }

protected:
    explicit TThreadStringListBase(TIStringListUTF8* inner);

    TIStringListUTF8* FList;
    IPtr<IFPStringListUTF8> FListIntf;
    mutable std::recursive_mutex FLock;
};

class IFPThreadStringList : public virtual IFPThreadStringListBase {
public:
    // The inner list's interface, without taking the lock: use it only while holding the lock.
    virtual void GetList(IPtr<IFPStringListUTF8>& list) = 0;
    virtual void UnlockList() = 0;
};

class TThreadStringListUTF8 : public TThreadStringListBase, public virtual IFPThreadStringList {
public:
    TThreadStringListUTF8(bool sorted = false, bool caseSensitive = false);

    // Takes the lock and returns the inner list; pair every call with one UnlockList.
    TStringListUTF8* LockList();
    void UnlockList() override;
    TLockedList<TStringListUTF8> Locked() { return {FLock, FList}; }
    void GetList(IPtr<IFPStringListUTF8>& list) override;

    // Under the shared-variable lock: removes S (when not empty) from List and, when List is then
    // empty, frees it and sets List to nil (a variable that holds a counted reference to the list
    // gives up that reference; one holding an uncounted object deletes it). True when List is nil afterwards. Code that adds to
    // such a list takes the shared-variable lock, reads the variable and creates the list when it
    // is missing, so that no add is lost to a list that is being freed.
    static bool FreeIfEmpty(TThreadStringListUTF8*& list, const std::string& s);
};

IPtr<IFPThreadStringList> NewThreadStringList(bool sorted = false, bool caseSensitive = false);

class IFPThreadFileNameList : public virtual IFPThreadStringListBase {
public:
    // Takes the lock and returns the inner list's interface.
    virtual void LockList(IPtr<IFPFileNameList>& list) = 0;
    virtual void UnlockList() = 0;
};

class TThreadFileNameList : public TThreadStringListBase, public virtual IFPThreadFileNameList {
public:
    explicit TThreadFileNameList(bool sorted = false);

    TFileNameList* LockList();
    void LockList(IPtr<IFPFileNameList>& list) override;
    void UnlockList() override;
    TLockedList<TFileNameList> Locked() { return {FLock, static_cast<TFileNameList*>(FList)}; }
};

class IFPThreadDataStringList : public virtual IFPThreadStringListBase {
public:
    virtual void* GetData(int index) const = 0;
    virtual void LockList(IPtr<IFPDataStringList>& list) = 0;
    virtual void UnlockList() = 0;
};

class TThreadDataStringList : public TThreadStringListBase, public virtual IFPThreadDataStringList {
public:
    TThreadDataStringList(int dataSize, TDataEvent onFreeData = nullptr, bool sorted = false,
                          TDataEvent onInitData = nullptr);
    ~TThreadDataStringList() override;

    // Runs for every record the inner list allocates, already zero-filled.
    TDataEvent OnInitData;

    void* GetData(int index) const override;
    TDataStringList* LockList();
    void LockList(IPtr<IFPDataStringList>& list) override;
    void UnlockList() override;
    TLockedList<TDataStringList> Locked() { return {FLock, Inner()}; }

protected:
    virtual void DoInitData(void* data);
    TDataStringList* Inner() const { return static_cast<TDataStringList*>(FList); }
    // The inner list's init hook calls DoInitData of this wrapper.
    bool FInitForwarded = true;
};

// A thread-safe list whose items each carry one record of type T, constructed when the item is
// made and destroyed (then zero-filled) when it is deleted or the list is freed. Used sorted and
// keyed (case sensitivity settable), or unsorted with items found by index or by their object.
template <class T>
class TGThreadRecordStringList : public TThreadDataStringList {
    static_assert(alignof(T) <= alignof(std::max_align_t), "records are allocated with malloc alignment");
    // A record that failed to construct would stay in the list and be destroyed later.
    static_assert(std::is_nothrow_default_constructible_v<T>, "records must construct without throwing");

public:
    // OnInit runs after a new record was constructed (to set fields that start other than empty).
    explicit TGThreadRecordStringList(bool sorted = false, bool caseSensitive = false,
                                      std::function<void(T&)> onInit = nullptr)
        : TThreadDataStringList(int(sizeof(T)), &FreeRecord, false, nullptr) {
        TDataStringList* inner = Inner();
        // The hooks live in the inner list itself, so records stay sound for as long as it lives.
        inner->OnInitData = [onInit = std::move(onInit)](void* data) {
            T* rec = ::new (data) T();
            if (onInit) onInit(*rec);
        };
        FInitForwarded = false;
        inner->SetCaseSensitive(caseSensitive);
        inner->SetSorted(sorted);
    }

    // Adds (Key, Obj) and copies Rec into the item's record; the index. On a sorted list that holds
    // Key already and ignores duplicates, that item takes Obj and Rec.
    int Add(const std::string& key, TObject* obj, const T& rec) {
        std::lock_guard<std::recursive_mutex> g(FLock);
        TDataStringList* l = Inner();
        int i = l->AddObject(key, obj);
        l->PutObject(i, obj);
        *static_cast<T*>(l->GetData(i)) = rec;
        return i;
    }
    using TThreadDataStringList::Add;

    // A copy of the record of item Index; false (Rec default) when Index is out of range.
    bool GetRecord(int index, T& rec) const {
        std::lock_guard<std::recursive_mutex> g(FLock);
        if (index < 0 || index >= FList->Count()) {
            rec = T();
            return false;
        }
        rec = *static_cast<const T*>(Inner()->GetData(index));
        return true;
    }
    bool SetRecord(int index, const T& rec) {
        std::lock_guard<std::recursive_mutex> g(FLock);
        if (index < 0 || index >= FList->Count()) return false;
        *static_cast<T*>(Inner()->GetData(index)) = rec;
        return true;
    }
    // The record of the item Key; false when there is none.
    bool FindRecord(const std::string& key, T& rec) const { return GetRecord(IndexOf(key), rec); }
    // Finds the first item whose object is Obj, copies its record out and deletes the item when
    // Remove is set; false when there is none.
    bool Take(const TObject* obj, T& rec, bool remove) {
        std::lock_guard<std::recursive_mutex> g(FLock);
        int i = FList->IndexOfObject(obj);
        if (i < 0) return false;
        rec = *static_cast<const T*>(Inner()->GetData(i));
        if (remove) FList->Delete(i);
        return true;
    }
    // The record of item Index, to be used only while holding the lock (Locked/LockList).
    T* Record(int index) const { return static_cast<T*>(Inner()->GetData(index)); }

private:
    static void FreeRecord(void* data) {
        static_cast<T*>(data)->~T();
        std::memset(data, 0, sizeof(T));
    }
};

// A method: a function and the object it is called with. Two methods are the same when both parts
// are equal. Code holds any function pointer (cast back by CallMethod to the type it was made from).
struct TMethod {
    void (*Code)() = nullptr;
    void* Data = nullptr;
    bool operator==(const TMethod& o) const noexcept { return Code == o.Code && Data == o.Data; }
    explicit operator bool() const noexcept { return Code != nullptr; }
};

// A method from a plain function that takes the object first.
template <class... Args>
TMethod MakeMethod(void (*fn)(void* data, Args...), void* data) {
    return TMethod{reinterpret_cast<void (*)()>(fn), data};
}

namespace detail {
template <auto MemFn, class C, class... Args>
void MethodTrampoline(void* obj, Args... args) {
    (static_cast<C*>(obj)->*MemFn)(std::forward<Args>(args)...);
}
template <auto MemFn, class C, class... Args>
TMethod MethodOfImpl(C* obj, void (C::*)(Args...)) {
    return MakeMethod<Args...>(&MethodTrampoline<MemFn, C, Args...>, obj);
}
}  // namespace detail

// A method from a member function: MethodOf<&TFoo::Handler>(foo). The same member function of the
// same object gives the same method.
template <auto MemFn, class C>
TMethod MethodOf(C* obj) {
    return detail::MethodOfImpl<MemFn>(obj, MemFn);
}

// Calls a method with the argument types it was made with. The types are named by the caller
// (CallMethod<TJob*, bool>(m, job, true)), never deduced from the arguments, which could differ
// from the types the method was made with.
template <class... Args>
void CallMethod(const TMethod& m, std::type_identity_t<Args>... args) {
    reinterpret_cast<void (*)(void*, Args...)>(m.Code)(m.Data, std::forward<Args>(args)...);
}

// A list of methods, each at most once, under a re-entrant lock taken for each single step, so a
// walk holds no lock while a method runs and methods may add or remove methods meanwhile.
class TThreadMethodListBase : public TObject {
public:
    // AsLast: appended, or moved to the end when present; otherwise put first, or moved there.
    void Add(const TMethod& method, bool asLast = true);
    void Remove(const TMethod& method);
    void RemoveAllMethodsOfObject(const void* obj);
    // One step of a walk from the last method to the first: Index := Index - 1, lowered to
    // Count - 1 when larger; when Index >= 0, Method := the method there and true. Start with
    // Index = Count.
    bool NextDownIndex(int& index, TMethod& method) const;
    int Count() const;
    bool Contains(const TMethod& method) const;

private:
    std::vector<TMethod> FMethods;
    mutable std::recursive_mutex FLock;
};

class TThreadMethodList : public TThreadMethodListBase {};

}  // namespace orvik
