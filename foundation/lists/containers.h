// Reference-counted containers handed out by factories (a pointer list, an interface list), the
// timer that fires on the main thread, and the thread that runs a procedure or method given to it.
#pragma once

#include "foundation/lists/string_lists.h"
#include "foundation/threads/thread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvik {

// A list of untyped pointers (not thread-safe). Bad indexes raise EStringListError with
// "List index (%d) out of bounds".
class TqxList : public TObject {
public:
    using TListSortCompare = std::function<int(void* item1, void* item2)>;

    int Add(void* item);
    void Clear();
    void Delete(int index);
    void Exchange(int index1, int index2);
    // Removes Item and returns it; nil when it is not in the list.
    void* Extract(void* item);
    void* First() const;
    void* Get(int index) const;
    void* operator[](int index) const { return Get(index); }
    int GetCapacity() const { return int(FItems.capacity()); }
    int GetCount() const { return int(FItems.size()); }
    int Count() const { return GetCount(); }
    int IndexOf(const void* item) const;
    void Insert(int index, void* item);
    void* Last() const;
    void Move(int curIndex, int newIndex);
    void Put(int index, void* item);
    // Removes the first Item; the index it had, or -1.
    int Remove(const void* item);
    // Removes the nil items.
    void Pack();
    void SetCapacity(int n);
    void SetCount(int n);
    void Sort(const TListSortCompare& compare);
    // The index of Item, added at the end when it was not in the list.
    int AddIfMissing(void* item);

protected:
    void CheckIndex(int index) const;
    std::vector<void*> FItems;
};

class IFPList : public virtual IFPObject {
public:
    virtual TqxList* Instance() = 0;
    virtual void AddList(const IPtr<IFPList>& list) = 0;
    virtual int Add(void* item) = 0;
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    virtual void Exchange(int index1, int index2) = 0;
    virtual void* Extract(void* item) = 0;
    virtual void* First() const = 0;
    virtual void* Get(int index) const = 0;
    virtual int GetCapacity() const = 0;
    virtual int GetCount() const = 0;
    virtual int IndexOf(const void* item) const = 0;
    virtual void Insert(int index, void* item) = 0;
    virtual void* Last() const = 0;
    virtual void Move(int curIndex, int newIndex) = 0;
    virtual void Put(int index, void* item) = 0;
    virtual int Remove(const void* item) = 0;
    virtual void Pack() = 0;
    virtual void SetCapacity(int n) = 0;
    virtual void SetCount(int n) = 0;
    virtual void Sort(const TqxList::TListSortCompare& compare) = 0;
    virtual int AddIfMissing(void* item) = 0;

    int Count() const { return GetCount(); }
    void* operator[](int index) const { return Get(index); }
};

class TIFPList : public TqxList, public TInterfacedObject, public virtual IFPList {
public:
    TObject* GetInstance() override { return this; }
    TqxList* Instance() override { return this; }
    void AddList(const IPtr<IFPList>& list) override;
    int Add(void* item) override { return TqxList::Add(item); }
    void Clear() override { TqxList::Clear(); }
    void Delete(int index) override { TqxList::Delete(index); }
    void Exchange(int i1, int i2) override { TqxList::Exchange(i1, i2); }
    void* Extract(void* item) override { return TqxList::Extract(item); }
    void* First() const override { return TqxList::First(); }
    void* Get(int index) const override { return TqxList::Get(index); }
    int GetCapacity() const override { return TqxList::GetCapacity(); }
    int GetCount() const override { return TqxList::GetCount(); }
    int IndexOf(const void* item) const override { return TqxList::IndexOf(item); }
    void Insert(int index, void* item) override { TqxList::Insert(index, item); }
    void* Last() const override { return TqxList::Last(); }
    void Move(int cur, int to) override { TqxList::Move(cur, to); }
    void Put(int index, void* item) override { TqxList::Put(index, item); }
    int Remove(const void* item) override { return TqxList::Remove(item); }
    void Pack() override { TqxList::Pack(); }
    void SetCapacity(int n) override { TqxList::SetCapacity(n); }
    void SetCount(int n) override { TqxList::SetCount(n); }
    void Sort(const TListSortCompare& compare) override { TqxList::Sort(compare); }
    int AddIfMissing(void* item) override { return TqxList::AddIfMissing(item); }
    using TqxList::Count;
    using TqxList::operator[];
};

IPtr<IFPList> NewList();

// A list of interface references, each counted while in the list. Every operation is atomic under
// the list's own re-entrant lock; Lock ... Unlock extends that over several operations.
class IFPInterfaceList : public virtual IInterface {
public:
    using TItem = IPtr<IInterface>;
    virtual TItem Get(int index) const = 0;
    virtual int GetCapacity() const = 0;
    virtual int GetCount() const = 0;
    virtual void Put(int index, const TItem& item) = 0;
    virtual void SetCapacity(int n) = 0;
    virtual void SetCount(int n) = 0;
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    virtual void Exchange(int index1, int index2) = 0;
    virtual TItem First() const = 0;
    virtual int IndexOf(const TItem& item) const = 0;
    virtual int Add(const TItem& item) = 0;
    virtual void Insert(int index, const TItem& item) = 0;
    virtual TItem Last() const = 0;
    // Removes the first reference to Item; the index it had, or -1.
    virtual int Remove(const TItem& item) = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual TObject* GetInstance() = 0;
    // Makes this list a copy of List (empty when List is nil).
    virtual void Assign(const IPtr<IFPInterfaceList>& list) = 0;
    virtual int AddIfMissing(const TItem& item) = 0;
    virtual std::vector<TItem> ToArray() const = 0;

    int Count() const { return GetCount(); }
};

class TqxInterfaceList : public TObject, public TInterfacedObject, public virtual IFPInterfaceList {
public:
    ~TqxInterfaceList() override;
    TItem Get(int index) const override;
    int GetCapacity() const override;
    int GetCount() const override;
    void Put(int index, const TItem& item) override;
    void SetCapacity(int n) override;
    void SetCount(int n) override;
    void Clear() override;
    void Delete(int index) override;
    void Exchange(int index1, int index2) override;
    TItem First() const override;
    int IndexOf(const TItem& item) const override;
    int Add(const TItem& item) override;
    void Insert(int index, const TItem& item) override;
    TItem Last() const override;
    int Remove(const TItem& item) override;
    void Lock() override { FLock.lock(); }
    void Unlock() override { FLock.unlock(); }
    TObject* GetInstance() override { return this; }
    void Assign(const IPtr<IFPInterfaceList>& list) override;
    int AddIfMissing(const TItem& item) override;
    std::vector<TItem> ToArray() const override;

private:
    void CheckIndex(int index) const;
    std::vector<TItem> FItems;
    mutable std::recursive_mutex FLock;
};

IPtr<IFPInterfaceList> NewInterfaceList();

// The handler of a timer; Sender is the timer object.
using TNotifyEvent = std::function<void(TObject* sender)>;

// A timer whose handler runs on the main thread, through the main-thread call queue, every
// Interval milliseconds while it is enabled. At most one tick waits in the queue at a time. Once
// the last reference is released (or the timer is disabled) no further tick runs, not even one
// already queued; a handler that is running when another thread releases the timer finishes first.
class IFPTimer : public virtual IInterface {
public:
    virtual bool GetEnabled() const = 0;
    virtual uint32_t GetInterval() const = 0;
    virtual TNotifyEvent GetOnTimer() const = 0;
    virtual void SetEnabled(bool value) = 0;
    virtual void SetInterval(uint32_t ms) = 0;
    virtual void SetOnTimer(TNotifyEvent handler) = 0;
};

class TITimer : public TObject, public TInterfacedObject, public virtual IFPTimer {
public:
    // Starts enabled, as the timers of the component library do; an Interval of 0 never fires.
    TITimer(uint32_t interval, TNotifyEvent onTimer);
    ~TITimer() override;

    bool GetEnabled() const override;
    uint32_t GetInterval() const override;
    TNotifyEvent GetOnTimer() const override;
    void SetEnabled(bool value) override;
    void SetInterval(uint32_t ms) override;
    void SetOnTimer(TNotifyEvent handler) override;

    struct TState;

private:
    std::shared_ptr<TState> FState;
};

IPtr<IFPTimer> NewTimer(uint32_t interval, TNotifyEvent onTimer);

// A thread that runs a plain procedure or a method given to it, with a 4 MiB stack.
class TAnonymousThread : public TThread {
public:
    using TProc = void (*)(TAnonymousThread* thread, void* data);
    using TMethodProc = std::function<void(TAnonymousThread* thread, void* data)>;

    // Runs Proc when given, else Method, with Data. Unless CreateSuspended, the thread starts at the
    // end of construction, so it always sees every field; otherwise it waits for Start.
    TAnonymousThread(TProc proc, void* data, bool freeOnTerminate, bool createSuspended,
                     TMethodProc method = nullptr);
    // Waits for a running thread to end (a thread that frees itself is never deleted by others).
    ~TAnonymousThread() override;

    TProc Proc = nullptr;
    TMethodProc Method;
    void* Data = nullptr;

protected:
    void Execute() override;
};

// TAnonymousThread without a Proc.
TAnonymousThread* RunAnonymousThread(TAnonymousThread::TMethodProc method, void* data, bool freeOnTerminate,
                                     bool createSuspended);

}  // namespace orvik
