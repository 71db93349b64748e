// The base of every JavaScript library model, which is also the plain JavaScript model shared by
// every script that no more specific model claims, and the choice of a model for a script file.
#pragma once

#include "codemodel/libraries/lang_library.h"
#include "foundation/core/base.h"

#include <cstdint>
#include <string>

namespace orvik {

class TCustomJsLib : public TCustomLangLib {
public:
    TCustomJsLib();

    // Items whose names start with one '_' are marked private by the per-file data.
    bool MarkPrivateNames = true;

    bool SelectCompletionEntry(TLangsItemInfo& itemInfo, const TCodeCompletionListData* entry) override;
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
    // Drops earlier links to files of the added file's library that no longer exist.
    void LinkedFileAdded(ILangsFileItems* items, TCustomLangLib* otherLib, const IPtr<ILangsFile>& otherFile) override;
    // Members of an Object value (or of the class its type names).
    void FillMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    // "window", "document" and (with jQuery linked) "$"/"jQuery" in web pages.
    bool ResolveWellKnownGlobal(TLangsVarInfRec& item, TLangsItemInfo& itemInfo) override;
    // Whether Name stands for a class that the syntax-tree reader should look up.
    virtual bool IsClassName(bool flag, const std::string& name);
    // The syntax-tree reader made scope ScopeIndex of Items over the items of another file of this
    // library (OtherItems), with Tag.
    virtual void ScopeAddedWithItems(ILangsFileItems* items, int32_t scopeIndex, int32_t tag,
                                     const IPtr<ILangsFileItems>& otherItems) {}
    // The syntax-tree reader walked the scope of Proc in File.
    virtual void ScopeWalked(TLangsProc* proc, const IPtr<ILangsFile>& file) {}
    // May resolve the owner path of a member assignment itself (the path hook); true when it did.
    virtual bool HandlePath(TLangsItemInfo& itemInfo, const std::string& pathText) { return false; }
    // May type a parameter item (the parameter hook); true when it did.
    virtual bool TypeParameter(TLangsVarInfRec& item, TLangsItemInfo& itemInfo) { return false; }
    virtual int32_t MapItemType(ILangsFileItems* items, int32_t itemIndex, int32_t typeIndex);

    // The class operation GetLibForFile: the shared JavaScript model.
    static TCustomLangLib* ClassGetLibForFile(TLangLibClass cls, const IPtr<ILangsFile>& file);

    // Appends the "HTML Tags", "HTML IDs" and "CSS Classes" group entries of selector strings.
    static void AddSelectorGroups(TCodeCompletionRec& request, bool withClasses);
};

// The shared plain JavaScript model (made through the registry on first use).
TCustomJsLib* GetSharedJsLib();
bool IsJsLib(const TCustomLangLib* lib);

// The model of a script: the one registered for its name mask, else the Node.js model's choice
// for Node.js files, else the shared model; never a model of another language.
TCustomJsLib* GetJsLibForFile(const IPtr<ILangsFile>& file);

// The model a script's file name names (jQuery, its plug-ins and UI, Ext JS). Lib starts as the
// shared model; true when the name decided (also for a "jquery..." name that stays plain).
bool DetectJsLibClassByFileName(const std::string& fileName, const std::string& text, TCustomJsLib*& lib,
                                ILangsFileItems* items);

// Class names under which the library models register (the model by name reaches them so).
inline constexpr const char* JQueryLibClassName = "TJQueryLib";
inline constexpr const char* JQueryPluginLibClassName = "TJQueryPluginLib";
inline constexpr const char* JQueryUIPluginLibClassName = "TJQueryUIPluginLib";
inline constexpr const char* ExtJsLibClassName = "TExtJsLib";
inline constexpr const char* NodeJsLibClassName = "TNodeJsLib";

// Start-up: registers the class, makes the shared instance the default library of scripts fetched
// over HTTP (kind 11). Safe to call more than once.
void RegisterJsLibBase();

}  // namespace orvik
