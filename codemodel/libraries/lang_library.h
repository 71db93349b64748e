// Library models and their per-file data, as far as the item store calls them today: the base
// library that does nothing, its data that counts as an internal reference of its store, and the
// registry that keeps one instance per class. The library models' own work completes this.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

namespace orvik {

class ILangsFileItems;
class ILangsFile;
class TCustomLangLibData;
class TCustomSourceMap;
struct TLangsVarInfRec;
struct TScopeRangeRec;

class TCustomLangLib {
public:
    TCustomLangLib();
    virtual ~TCustomLangLib();

    uint8_t DefaultFileType = 0;
    uint8_t LangKind = 0;
    std::string Text1;  // the library's text: a store that takes the library in lists it

    // May move a new item (its parent and flags) before the store makes it.
    virtual void PrepareNewItem(ILangsFileItems* items, int32_t& parent, uint8_t kind, uint32_t& flags);
    virtual std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items);
    // Larger order numbers first.
    virtual int32_t CompareItemOrder(int32_t a, int32_t b);
    virtual int32_t GetCachedItemCount(ILangsFileItems* items);
    // A store took in the library of a linked store.
    virtual void LinkedFileAdded(ILangsFileItems* items, TCustomLangLib* otherLib, const IPtr<ILangsFile>& otherFile) {}
    // May name the module Name stands for (Text starts as Name with "." turned into "_").
    virtual bool ResolveModuleName(const std::string& name, std::string& text, const IPtr<ILangsFile>& file) {
        return false;
    }
    // Whether item Index of Items stands for a module member; the base knows none.
    virtual bool IsLibModuleItem(ILangsFileItems* items, int32_t index) { return false; }
    // The module (and library) item Index comes from; false with both texts empty in the base.
    virtual bool GetItemModuleName(ILangsFileItems* items, int32_t index, std::string& moduleName,
                                   std::string& libName) {
        moduleName.clear();
        libName.clear();
        return false;
    }
    // Classes made by the class lookup are hidden when this is true.
    virtual bool HidesClasses() { return false; }
    // May rewrite the text of an encoded reference of kind Kind ('F': the whole decoded text).
    virtual void MapImageIndex(const IPtr<ILangsFile>& file, char kind, size_t pos, std::string& text) {}
    virtual void ResetItemCache() {}
};

// The data of one library for one store. While it lives it holds a counted reference to its store
// and counts as one of the store's internal references.
class TCustomLangLibData {
public:
    explicit TCustomLangLibData(ILangsFileItems* items);
    virtual ~TCustomLangLibData();

    bool Enabled = false;
    int32_t ModuleIndex = -1, ExportIndex = -1, DefaultIndex = -1;

    ILangsFileItems* GetItems() const { return FItems.get(); }
    virtual void InitData();
    virtual void ItemAdded(int32_t index, TLangsVarInfRec& item) {}
    virtual void ScopeAdded(TScopeRangeRec& scope) {}
    void SetEnabled(bool value);
    // Makes the source map of the store's file; the base makes none.
    virtual bool CreateSourceMap(std::unique_ptr<TCustomSourceMap>& map);
    // Lets go of the store (the store is being discarded and keeps its data).
    void DropStore();

private:
    IPtr<ILangsFileItems> FItems;
};

class TLangsLibList {
public:
    // The one instance of library class T, made on first request.
    template <class T>
    T* GetLib() {
        std::lock_guard lock(FLock);
        for (auto& l : FInstances)
            if (std::type_index(typeid(*l)) == std::type_index(typeid(T))) return static_cast<T*>(l.get());
        FInstances.push_back(std::make_unique<T>());
        return static_cast<T*>(FInstances.back().get());
    }

private:
    std::mutex FLock;
    std::vector<std::unique_ptr<TCustomLangLib>> FInstances;
};

TLangsLibList* GetLangsLibList();

}  // namespace orvik
