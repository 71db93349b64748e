// The language options of markup (XML and HTML, language 1) and of style sheets (CSS, language 4):
// the filler of a document's outline, what stands at the caret for hints and go-to-definition,
// help topics, outline categories and the characters that open the completion popup.
#pragma once

#include "codemodel/languages/lang_options.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvik {

class THtmlParser;
class TCssParser;

// The outline fillers the options ask for; a factory registered by the outline fillers makes them.
enum class TMarkupFillerKind { Html, Xml, Css };
using TMarkupFillerFactory = std::function<std::unique_ptr<TLangsFillFileItems>(
    TMarkupFillerKind kind, const TLangsFillFileItemsRec& request)>;
// Unset (the default), the options answer the code model's plain filler.
void SetMarkupFillerFactory(TMarkupFillerFactory factory);

// File types 3 to 8 (HTML, ASP, PHP, HTML application, WSF, WSC), 11 (JavaScript, for JSX) and
// 67 (configuration XML).
bool IsHtmlLikeFileType(uint8_t fileType);
// The filler a document of that file type gets from the XML options: HTML for the HTML-like
// types but 67, XML otherwise.
TMarkupFillerKind XmlOptsFillerKind(uint8_t fileType);

// Flags of a located item (ItemInfo.Flags): the name is a file reference, the item has help.
enum : uint32_t { mlfFileReference = 0x1, mlfHasHelp = 0x10 };

// What the caret lookups write: the located name (CurLocate->Text; a file reference's name also
// into DirectiveText with its offsets and point), the located start and end (ContextPos,
// ContextEnd), the position (DeclPos, -1 when none), the file (DeclFile), the caret point of the
// definition (DeclCaretCol, DeclCaretLine, both from 1, counted in characters over the document
// text), the hint (HintDescription) and Flags.
bool HtmlCaretLookup(TLangsItemInfo& itemInfo);
bool XmlCaretLookup(TLangsItemInfo& itemInfo);
bool CssCaretLookup(TLangsItemInfo& itemInfo);

class TXmlOpts : public TCustomLangOpts {
public:
    TXmlOpts();
    // Entry index + 1 of the "Visual Basic Script", "Styles" and "JavaScript" outline categories
    // (0 until the categories were made).
    int32_t VbsCategory = 0;
    int32_t CssCategory = 0;
    int32_t JsCategory = 0;

    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override;
    bool FindDeclaration(TLangsItemInfo& itemInfo) override;
    bool TakeCaretWord(TLangsItemInfo& itemInfo) override;
    bool IsKeywordAtCaret(TLangsItemInfo& itemInfo) override;
    void GetHelpTopic(TLangsItemInfo& itemInfo, std::string& topic, std::string& helpFile) override;
    // The outline categories.
    void AddBuiltinItems(TLangsVarInfArray& items, int32_t parentIndex) override;
};

class TCssOpts : public TCustomLangOpts {
public:
    TCssOpts();
    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override;
    bool FindDeclaration(TLangsItemInfo& itemInfo) override;
    bool TakeCaretWord(TLangsItemInfo& itemInfo) override;
    bool IsKeywordAtCaret(TLangsItemInfo& itemInfo) override;
    void GetHelpTopic(TLangsItemInfo& itemInfo, std::string& topic, std::string& helpFile) override;
    // "Import", "Class selectors", "ID selectors", "Selectors" (indexes 0 to 3) under ParentIndex.
    void AddBuiltinItems(TLangsVarInfArray& items, int32_t parentIndex) override;
};

// Registers one TXmlOpts and one TCssOpts with the options list (the library classes first).
void RegisterMarkupOpts();

// The text of ItemInfo's document and its caret (clamped to the text).
void GetMarkupCaretText(TLangsItemInfo& itemInfo, std::string& text, size_t& caret);
// The line and character column (both from 1) of byte offset Pos of Text.
void TextPointOf(const std::string& text, size_t pos, int32_t& col, int32_t& line);

}  // namespace orvik
