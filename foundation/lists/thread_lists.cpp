/*
 * Wraps string lists so that threads can share them: an operation locks FLock, forwards to the
 * inner list through FList and unlocks on return, also when the inner call throws. FListIntf holds
 * the reference that keeps the inner list alive, FList is the plain pointer used for the calls.
 * The derived wrappers choose the inner class and add LockList and UnlockList, with which a caller
 * keeps the lock across several steps. The method list at the end locks a vector in the same way
 * and hands out copies, so a method runs without the lock.
 */
#include "foundation/lists/thread_lists.h"

#include "foundation/core/shared_lock.h"

#include <algorithm>

namespace orvik {

using TGuard = std::lock_guard<std::recursive_mutex>;

// ---- TThreadStringListBase -------------------------------------------------------------------

TThreadStringListBase::TThreadStringListBase(TIStringListUTF8* inner) : FList(inner), FListIntf(inner) {}

TThreadStringListBase::~TThreadStringListBase() {
    TGuard g(FLock);
    // Drops the reference before clearing the plain pointer. The inner list lives on if someone
    // else still holds its interface.
    FListIntf = nullptr;
    FList = nullptr;
}

// Returns a copy made under the lock, so the text stays valid whatever other threads do to the
// list afterwards.
std::string TThreadStringListBase::Get(int index) const {
    TGuard g(FLock);
    return FList->Get(index);
}

// The lock covers the lookup only, not the object: to use the object while others may delete it,
// hold the lock around both.
TObject* TThreadStringListBase::GetObject(int index) const {
    TGuard g(FLock);
    return FList->GetObject(index);
}

bool TThreadStringListBase::GetOwnsObjects() const {
    TGuard g(FLock);
    return FList->OwnsObjects;
}

bool TThreadStringListBase::GetSorted() const {
    TGuard g(FLock);
    return FList->GetSorted();
}

std::string TThreadStringListBase::GetValue(const std::string& name) const {
    TGuard g(FLock);
    return FList->GetValue(name);
}

void TThreadStringListBase::Put(int index, const std::string& s) {
    TGuard g(FLock);
    FList->Put(index, s);
}

void TThreadStringListBase::PutObject(int index, TObject* obj) {
    TGuard g(FLock);
    FList->PutObject(index, obj);
}

void TThreadStringListBase::SetOwnsObjects(bool value) {
    TGuard g(FLock);
    FList->OwnsObjects = value;
}

void TThreadStringListBase::SetSorted(bool value) {
    TGuard g(FLock);
    FList->SetSorted(value);
}

void TThreadStringListBase::SetValue(const std::string& name, const std::string& value) {
    TGuard g(FLock);
    FList->SetValue(name, value);
}

int TThreadStringListBase::Add(const std::string& s) {
    TGuard g(FLock);
    return FList->Add(s);
}

bool TThreadStringListBase::RemoveString(const std::string& s) {
    TGuard g(FLock);
    return FList->RemoveString(s);
}

bool TThreadStringListBase::ExtractString(int index, std::string& s) {
    TGuard g(FLock);
    return FList->ExtractString(index, s);
}

bool TThreadStringListBase::ExtractLast(std::string& s) {
    TGuard g(FLock);
    // Counting and extracting share one lock, so no other thread can change the last index in
    // between. With 3 items index 2 is taken; an empty list passes -1, which the inner list has to
    // reject.
    return FList->ExtractString(FList->Count() - 1, s);
}

bool TThreadStringListBase::ExtractLast(std::string& s, TObject*& obj) {
    TGuard g(FLock);
    return FList->ExtractItem(FList->Count() - 1, s, obj);
}

bool TThreadStringListBase::ExtractItem(int index, std::string& s, TObject*& obj) {
    TGuard g(FLock);
    return FList->ExtractItem(index, s, obj);
}

void TThreadStringListBase::RemoveName(const std::string& name) {
    TGuard g(FLock);
    FList->RemoveName(name);
}

void TThreadStringListBase::RemoveObject(const TObject* obj) {
    TGuard g(FLock);
    FList->RemoveObject(obj);
}

int TThreadStringListBase::AddObject(const std::string& s, TObject* obj) {
    TGuard g(FLock);
    return FList->AddObject(s, obj);
}

void TThreadStringListBase::Insert(int index, const std::string& s) {
    TGuard g(FLock);
    FList->Insert(index, s);
}

void TThreadStringListBase::InsertObject(int index, const std::string& s, TObject* obj) {
    TGuard g(FLock);
    FList->InsertObject(index, s, obj);
}

void TThreadStringListBase::Delete(int index) {
    TGuard g(FLock);
    FList->Delete(index);
}

// The answer can be out of date once the lock is released. To test and take in one step, call
// ExtractLast and check its result.
bool TThreadStringListBase::IsEmpty() const {
    TGuard g(FLock);
    return FList->Count() == 0;
}

int TThreadStringListBase::Count() const {
    TGuard g(FLock);
    return FList->Count();
}

void TThreadStringListBase::SetCount(int n) {
    TGuard g(FLock);
    FList->SetCount(n);
}

void TThreadStringListBase::Clear() {
    TGuard g(FLock);
    FList->Clear();
}

// The lock is held for the whole file access, so other threads using this list wait until it ends.
void TThreadStringListBase::LoadFromFile(const std::string& fileName) {
    TGuard g(FLock);
    FList->LoadFromFile(fileName);
}

bool TThreadStringListBase::SaveToFile(const std::string& fileName) {
    TGuard g(FLock);
    return FList->SaveToFile(fileName);
}

// Only this list's lock is taken. If the source is shared too, the caller must keep it from
// changing during the call.
void TThreadStringListBase::AddStrings(const IPtr<IFPStringListUTF8>& list, bool clearFirst) {
    TGuard g(FLock);
    FList->AddStrings(list, clearFirst);
}

void TThreadStringListBase::CopyTo(const IPtr<IFPStringListUTF8>& dest) {
    TGuard g(FLock);
    // A null destination is ignored; false keeps the items already in it.
    if (dest) dest->AddStrings(FListIntf, false);
}

TStringDynArray TThreadStringListBase::ToArray() const {
    TGuard g(FLock);
    return FList->ToArray();
}

TStringDynArray TThreadStringListBase::ToArrayOfObject(const TObject* obj) const {
    TGuard g(FLock);
    return FList->ToArrayOfObject(obj);
}

void TThreadStringListBase::FromArray(const TStringDynArray& values) {
    TGuard g(FLock);
    FList->FromArray(values);
}

bool TThreadStringListBase::Find(const std::string& s, int& index) const {
    TGuard g(FLock);
    return FList->Find(s, index);
}

// The index is reliable only while nobody else changes the list. To act on it, call Lock first and
// Unlock after the last use.
int TThreadStringListBase::IndexOf(const std::string& s) const {
    TGuard g(FLock);
    return FList->IndexOf(s);
}

bool TThreadStringListBase::FindObject(const std::string& s, TObject*& obj) const {
    TGuard g(FLock);
    return FList->FindObject(s, obj);
}

int TThreadStringListBase::IndexOfObject(const TObject* obj) const {
    TGuard g(FLock);
    return FList->IndexOfObject(obj);
}

// ---- TThreadStringListUTF8 -------------------------------------------------------------------

TThreadStringListUTF8::TThreadStringListUTF8(bool sorted, bool caseSensitive)
    : TThreadStringListBase(new TIStringListUTF8(false, false)) {
    FList->SetSorted(sorted);
    FList->SetCaseSensitive(caseSensitive);
}

TStringListUTF8* TThreadStringListUTF8::LockList() {
    // Stays locked on return, so the same thread must call UnlockList, also on error paths;
    // Locked() does that by scope.
    FLock.lock();
    return FList;
}

void TThreadStringListUTF8::UnlockList() {
    FLock.unlock();
}

void TThreadStringListUTF8::GetList(IPtr<IFPStringListUTF8>& list) {
    list = FListIntf;
}

// Locks in a fixed order, shared variables first and then the list, so code needing both must
// follow that order. Emptiness is tested and the variable cleared under both locks. For a list
// holding only "a", passing "a" removes it, clears the variable and frees the list; with "b" also
// present the list stays and the result is false.
bool TThreadStringListUTF8::FreeIfEmpty(TThreadStringListUTF8*& list, const std::string& s) {
    TThreadStringListUTF8* dead = nullptr;
    {
        TSharedVarsLock shared;
        if (!list) return true;
        TGuard g(list->FLock);
        if (!s.empty()) list->FList->RemoveString(s);
        if (list->FList->Count() != 0) return false;
        // Only detaches the list here: the guard above still has to unlock a mutex that lives
        // inside it, so freeing must wait until the block ends.
        dead = std::exchange(list, nullptr);
    }
    // Freed outside both locks; nobody can reach it any more through the variable.
    if (dead->RefCount() > 0)
        dead->Release();
    else
        delete dead;
    return true;
}

IPtr<IFPThreadStringList> NewThreadStringList(bool sorted, bool caseSensitive) {
    return IPtr<IFPThreadStringList>(new TThreadStringListUTF8(sorted, caseSensitive));
}

// ---- TThreadFileNameList ---------------------------------------------------------------------

TThreadFileNameList::TThreadFileNameList(bool sorted) : TThreadStringListBase(new TIFileNameList(false)) {
    FList->SetSorted(sorted);
}

TFileNameList* TThreadFileNameList::LockList() {
    FLock.lock();
    // The cast holds because the constructor always creates a TIFileNameList, which FList keeps
    // pointing to.
    return static_cast<TFileNameList*>(FList);
}

void TThreadFileNameList::LockList(IPtr<IFPFileNameList>& list) {
    FLock.lock();
    // The reference keeps the list alive but does not lock it: stop using it once UnlockList is
    // called.
    list = IPtr<IFPFileNameList>(static_cast<TIFileNameList*>(FList));
}

void TThreadFileNameList::UnlockList() {
    FLock.unlock();
}

// ---- TThreadDataStringList -------------------------------------------------------------------

TThreadDataStringList::TThreadDataStringList(int dataSize, TDataEvent onFreeData, bool sorted, TDataEvent onInitData)
    : TThreadStringListBase(new TIDataStringList(dataSize, std::move(onFreeData), false, nullptr)),
      OnInitData(std::move(onInitData)) {
    // Goes through this wrapper rather than copying the callback, so a later change of OnInitData
    // or an override of DoInitData takes effect. Capturing this is why the destructor has to
    // replace the hook.
    Inner()->OnInitData = [this](void* data) { DoInitData(data); };
    FList->SetSorted(sorted);
}

TThreadDataStringList::~TThreadDataStringList() {
    // Runs before the base destructor, while FList is still set. When FInitForwarded is false, the
    // inner list has a hook of its own that doesn't refer to this wrapper, and it is left in
    // place.
    TGuard g(FLock);
    // Someone may still hold the inner list; from now on it must not call back into this object.
    if (FInitForwarded) Inner()->OnInitData = OnInitData;
}

void TThreadDataStringList::DoInitData(void* data) {
    if (OnInitData) OnInitData(data);
}

// The pointer leads into the inner list's record and is returned after unlocking; hold the lock
// for as long as it is used.
void* TThreadDataStringList::GetData(int index) const {
    TGuard g(FLock);
    return Inner()->GetData(index);
}

TDataStringList* TThreadDataStringList::LockList() {
    FLock.lock();
    return Inner();
}

void TThreadDataStringList::LockList(IPtr<IFPDataStringList>& list) {
    FLock.lock();
    list = IPtr<IFPDataStringList>(static_cast<TIDataStringList*>(Inner()));
}

void TThreadDataStringList::UnlockList() {
    FLock.unlock();
}

// ---- TThreadMethodListBase -------------------------------------------------------------------

void TThreadMethodListBase::Add(const TMethod& method, bool asLast) {
    // Removing an equal entry first keeps each method unique, and moves it when already present.
    // From A, B, C, adding A as last gives B, C, A; adding C as first gives C, A, B.
    TGuard g(FLock);
    auto it = std::find(FMethods.begin(), FMethods.end(), method);
    if (it != FMethods.end()) FMethods.erase(it);
    if (asLast)
        FMethods.push_back(method);
    else
        FMethods.insert(FMethods.begin(), method);
}

void TThreadMethodListBase::Remove(const TMethod& method) {
    TGuard g(FLock);
    auto it = std::find(FMethods.begin(), FMethods.end(), method);
    if (it != FMethods.end()) FMethods.erase(it);
}

// Matches by object alone, whatever the function. It doesn't wait for a method that a walk has
// already copied out, so the object must outlive such a call.
void TThreadMethodListBase::RemoveAllMethodsOfObject(const void* obj) {
    TGuard g(FLock);
    std::erase_if(FMethods, [obj](const TMethod& m) { return m.Data == obj; });
}

bool TThreadMethodListBase::NextDownIndex(int& index, TMethod& method) const {
    TGuard g(FLock);
    --index;
    // Lets a walk go on after the list has shrunk: coming from index 5 with 2 methods left, 4 is
    // lowered to 1. The size is cast to int first, since an empty list must give -1, not a huge
    // unsigned value.
    if (index > int(FMethods.size()) - 1) index = int(FMethods.size()) - 1;
    if (index < 0) return false;
    // Copied out under the lock, so the caller can run it unlocked even if the entry is removed
    // meanwhile. At the end of the walk Method is left unchanged.
    method = FMethods[size_t(index)];
    return true;
}

int TThreadMethodListBase::Count() const {
    TGuard g(FLock);
    return int(FMethods.size());
}

bool TThreadMethodListBase::Contains(const TMethod& method) const {
    TGuard g(FLock);
    return std::find(FMethods.begin(), FMethods.end(), method) != FMethods.end();
}

}  // namespace orvik
