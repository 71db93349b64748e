// Language options: what depends on the language of a file (keywords and their case, word
// delimiters and quote characters, the library model, the filler that fills a store, completion
// lines, declarations and help), and the registry that gives the options of a language kind.
#pragma once

#include "foundation/core/types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

class TCustomLangLib;
class TLangsFillFileItems;
struct TCodeCompletionRec;
struct TLangsFillFileItemsRec;
struct TLangsItemInfo;
struct TLangsVarInfRec;
using TLangsVarInfArray = std::vector<TLangsVarInfRec>;

// The characters that end a word: the base set, and the JavaScript set, which keeps '$' in names.
inline constexpr std::string_view BaseLangDelimiters = "$ ()[].,;:{}<> =+-*/%&#!|@^~`\\\"''";
inline constexpr std::string_view JsLangDelimiters = BaseLangDelimiters.substr(1);

// Called for each keyword before it is listed; may change it or set Skip.
using TKeywordFilter = std::function<void(std::string& keyword, bool& skip)>;

class TCustomLangOpts {
public:
    TCustomLangOpts();
    // Writes UppercaseKeys to the user's settings file (once the object was set up).
    virtual ~TCustomLangOpts();
    TCustomLangOpts(const TCustomLangOpts&) = delete;
    TCustomLangOpts& operator=(const TCustomLangOpts&) = delete;

    std::vector<std::string> Keywords;  // byte order, lower case unless CaseSensitive
    TIntArray ValueIndexes;             // the smaller group of keywords: valued or plain
    bool IndexesAreValued = false;
    std::string DefaultExt;
    bool BuiltinItemsReady = false;
    bool UppercaseKeys = false;
    TCustomLangLib* Lib = nullptr;  // not owned
    uint8_t LangKind = 0;
    std::string Delimiters;
    std::string HelpFile;
    TLangsVarInfArray* BuiltinItems() { return FBuiltinItems.get(); }
    bool CaseSensitive = false;
    bool ResolverFlag = false;
    std::string QuoteChars;
    // A name followed by a blank and an argument is a call (VBScript's 'Echo x').
    bool CallsWithoutParentheses = false;
    // Byte-sized characters the script languages' resolver treats specially (a member dot).
    std::array<bool, 256> CharSet{};
    // The caret symbol may be resolved without a statement text.
    bool ResolvesWithoutStatement = false;

    // The step after construction, once the subclass has set its fields: loads the keyword file
    // and applies the stored UppercaseKeys. The registry runs it for what it registers; NewLangOpts
    // runs it for others. Runs once.
    void AfterConstruction();
    bool Constructed() const { return FConstructed; }

    // ---- virtual operations; the base gives the plain default ----
    virtual void SetUppercaseKeys(bool value);
    virtual void ExtendKeywords(std::vector<std::string>& lines) {}
    virtual void GetKeywordsFileName(std::string& fileName) { fileName.clear(); }
    // Index: the found place or where Name belongs.
    virtual bool FindKeyword(const std::string& name, int32_t& index);
    virtual void GetBuiltinNames(std::string& text) { text.clear(); }
    virtual void FillCompletionList(TLangsItemInfo& itemInfo, TCodeCompletionRec& request);
    virtual bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                                       std::unique_ptr<TLangsFillFileItems>& filler);
    virtual bool FindDeclaration(TLangsItemInfo& itemInfo) { return false; }
    // The request's current word (ContextName) becomes its filter text; true for a non-empty word.
    virtual bool TakeCaretWord(TLangsItemInfo& itemInfo);
    virtual bool PrepareLine(TLangsItemInfo& itemInfo);
    virtual bool ScanCallAtCaret(TLangsItemInfo& itemInfo) { return false; }
    virtual bool IsKeywordAtCaret(TLangsItemInfo& itemInfo) { return false; }
    virtual void GetHelpTopic(TLangsItemInfo& itemInfo, std::string& topic, std::string& helpFile) {
        topic.clear();
        helpFile.clear();
    }
    virtual void AddBuiltinItems(TLangsVarInfArray& items, int32_t parentIndex);
    virtual void AddKeywordsToList(std::vector<std::string>& list, const TKeywordFilter& filter);
    virtual bool PrepareCompletionLine(TLangsItemInfo& itemInfo) { return PrepareLine(itemInfo); }
    virtual bool GetDefinitionInfo(TLangsItemInfo& itemInfo);
    virtual bool GetKeywordHelp(const std::string& name, std::string& topic, std::string& helpFile);
    // The comma text of the item categories the code explorer shows; empty in the base.
    virtual void GetItemCategories(std::string& text) { text.clear(); }

    // ---- operations of every language ----
    TLangsVarInfArray& GetBuiltinItems();
    // Comma text (commas and blanks separate, double quotes group): one cleared item per part,
    // StartPos StartIndex + its number, EndPos -100, parent ParentIndex when that is 0 or more.
    static void AddLinesAsItems(const std::string& text, TLangsVarInfArray& items, int32_t startIndex,
                                int32_t parentIndex);
    bool IsKeyword(const std::string& name);
    bool KeywordHasValue(const std::string& name);
    bool SameName(const std::string& a, const std::string& b) const;
    bool IsWordText(const std::string& s) const;
    // The logical line at the caret, where a line ending in ContinuationChar goes on in the next.
    bool GetJoinedLineText(TLangsItemInfo& itemInfo, char continuationChar);
    void FillCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request);
    bool FindDeclarationAt(TLangsItemInfo& itemInfo) { return FindDeclaration(itemInfo); }
    bool IsKeywordAt(TLangsItemInfo& itemInfo) { return IsKeywordAtCaret(itemInfo); }
    void GetHelpTopicAt(TLangsItemInfo& itemInfo, std::string& topic, std::string& helpFile);
    // One fill of Request.Items with this language's filler; an error of the fill reaches the caller.
    bool ParseFile(TLangsFillFileItemsRec& request);

    // The section of the settings file that holds this language's options.
    std::string SettingsSection() const;

private:
    void LoadKeywords(const std::string& fileName);
    std::string SearchKey(const std::string& name) const;

    bool FConstructed = false;
    std::unique_ptr<TLangsVarInfArray> FBuiltinItems;
    std::mutex FBuiltinLock;
};

// The default options: language kind 24, case-sensitive.
class TInterLangOpts : public TCustomLangOpts {
public:
    TInterLangOpts();
};

// Options object of class T set up for use outside the registry.
template <class T, class... A>
std::unique_ptr<T> NewLangOpts(A&&... args) {
    auto opts = std::make_unique<T>(std::forward<A>(args)...);
    opts->AfterConstruction();
    return opts;
}

class TLangsOptsList {
public:
    TLangsOptsList();
    ~TLangsOptsList();

    TCustomLangOpts* Default = nullptr;
    // Registers Opts (owned from now on, set up when it was not); an object of a class already
    // registered is returned instead, and Opts is freed.
    TCustomLangOpts* Add(std::unique_ptr<TCustomLangOpts> opts);
    // Options of a language kind; the default for 0 and for an unregistered kind.
    TCustomLangOpts* GetOpts(uint8_t langKind);
    bool IsCaseSensitiveKind(uint8_t langKind);
    TCustomLangLib* GetLibOfKind(uint8_t langKind);

private:
    std::recursive_mutex FLock;
    std::vector<std::unique_ptr<TCustomLangOpts>> FItems;
    std::array<bool, 25> FCaseByKind{};
};

// The registry, made on first use; freed (with every registered object) by the code model's shutdown.
TLangsOptsList* GetLangsOptsList();
void FreeLangsOptsList();
bool LangsOptsListExists();

}  // namespace orvik
