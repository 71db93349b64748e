// The outline fillers of markup: the tag tree of XML documents, and for HTML documents also their
// links, forms, ids and names, templates and the items of embedded scripts and styles. Each
// filler has a scanner of its own (fills run on the code model's worker threads).
#pragma once

#include "codemodel/fill/file_items_filler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class TXmlParser;
class TXmlFillFileItems;

class TXmlFillFileItems : public TLangsFillFileItems {
public:
    explicit TXmlFillFileItems(const TLangsFillFileItemsRec& request);
    ~TXmlFillFileItems() override;

    int32_t RootParent = -1;            // parent of top-level tags
    std::vector<int32_t> ParentStack;   // item indexes by nesting depth; [0] is RootParent
    std::unique_ptr<TXmlParser> Scanner;
    int32_t CurrentTagItem = -1;        // the last start tag's item; -1 after a closing tag
    std::vector<std::unique_ptr<TObject>> Plugins;

    void BeginFill() override;
    bool Fill(TLangsFillFileItemsRec& request) override;
    virtual void HandleToken(uint8_t tokenKind);
    virtual std::unique_ptr<TXmlParser> CreateScanner();

protected:
    // The tag item of the scanner's current start tag (nothing for a closing tag).
    void AddTagItem();
    // The detail text of the current tag item from its attributes.
    void SetTagDetail();
    void ScanText();
    int32_t FOrder = 0;
};

class THtmlFillFileItems : public TXmlFillFileItems {
public:
    explicit THtmlFillFileItems(const TLangsFillFileItemsRec& request);

    void BeginFill() override;
    bool Fill(TLangsFillFileItemsRec& request) override;
    void FinishFill() override;
    void HandleToken(uint8_t tokenKind) override;
    std::unique_ptr<TXmlParser> CreateScanner() override;

    // Links a referenced file (a script, a style sheet) by the type text; false when nothing was
    // linked. LinkItem adds its "Links" item; Linked (when given) gets the linked file's items.
    bool LinkReferencedFile(const std::string& reference, const std::string& typeText, bool linkItem,
                            IPtr<ILangsFileItems>* linked = nullptr);

private:
    void HandleStartTag();
    void HandleDataMain(std::string main, const IPtr<ILangsFileItems>& scriptItems);
    void AddHtmlItem(const std::string& upperTag, const std::string& name, int32_t parent, int32_t end,
                     int32_t start);
    int32_t GlobalItem(int32_t& index, const char* name);
    void AddMember(int32_t& owner, const char* ownerName, int32_t member);
    void AddLinkItem(const std::string& name, uint8_t langKind);
    void FillScript(uint8_t langKind, int32_t start, int32_t end);
    void BindHtmlLib();
    std::string AttrValue(const char* name);

    TCustomLangOpts* FInterOpts = nullptr;
    int32_t FFormCount = 0, FFormIndex = 0;
    std::string FFormName;
    int32_t FFormItem = -1, FFormIdItem = -1;
    int32_t FDocumentItem = -1, FWindowItem = -1;
    uint8_t FServerLang = 5;
    uint8_t FBlockLang = 6;
    int32_t FFrontStart = 0, FFrontEnd = 0;
    std::string FUpperTag;
};

// File-name masks of script files with the plug-in class that extends the HTML filler for them;
// the plug-in is offered the "data-" attributes of start tags. No class is registered here.
using TXmlFillFileItemsPluginClass = std::function<std::unique_ptr<TObject>(TXmlFillFileItems* filler)>;
void RegisterXmlFillFileItemsPlugin(const std::string& mask, TXmlFillFileItemsPluginClass pluginClass);
void ClearXmlFillFileItemsPlugins();
int32_t XmlFillFileItemsPluginCount();

// Installs the markup fillers as the filler factory of the markup options.
void InstallMarkupFillers();

}  // namespace orvik
