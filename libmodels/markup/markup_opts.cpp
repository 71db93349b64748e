// The options of XML/HTML and CSS: fillers, caret lookups, help topics and outline categories.
#include "libmodels/markup/markup_opts.h"

#include "codemodel/caret/declaration_lookup.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/text/strings.h"
#include "libmodels/markup/dm_html.h"
#include "libmodels/markup/markup_libs.h"
#include "libmodels/markup/markup_scanners.h"
#include "parsers/markup/css_scanner.h"
#include "parsers/markup/html_scanner.h"
#include "platform/dbf/dbf_table.h"

#include <mutex>

namespace orvik {

namespace {

// Answers what an editor asks about markup and style sheets: which filler builds the outline, what
// stands at the caret and which help topic fits it. The caret lookups clear the result fields, run
// a shared scanner through ScanHtmlAtCaret or ScanCssAtCaret and then read the state it leaves, so
// the scan has to come before SharedHtmlScanner or LastMarkupScanText is used. The tables behind
// dmHtml add hints and help flags. TXmlOpts picks the HTML or the XML lookup by file type, while
// TCssOpts uses the CSS one. GFactoryLock guards only the filler factory.
std::mutex GFactoryLock;
TMarkupFillerFactory GFactory;

bool MakeFiller(TMarkupFillerKind kind, const TLangsFillFileItemsRec& request,
                std::unique_ptr<TLangsFillFileItems>& filler) {
    TMarkupFillerFactory factory;
    {
        // The factory is copied under the lock and called after its release, so a factory that
        // calls SetMarkupFillerFactory itself does not deadlock on this non-recursive mutex.
        std::lock_guard lock(GFactoryLock);
        factory = GFactory;
    }
    if (factory) filler = factory(kind, request);
    // Without a factory, or when it returns null, the plain filler steps in, which is why the
    // result can be true in every case.
    if (!filler) filler = std::make_unique<TLangsFillFileItems>(request);
    return true;
}

std::string Str(TDbfTable& t, const char* field) {
    std::string v;
    t.GetString(field, v);
    return v;
}

int64_t Int(TDbfTable& t, const char* field) {
    int64_t v = 0;
    t.GetInteger(field, v);
    return v;
}

// The item's own file wins over the file of its store; null comes back when neither is set.
IPtr<ILangsFile> FileOf(TLangsItemInfo& itemInfo) {
    if (itemInfo.File) return itemInfo.File;
    if (itemInfo.FileItems) return itemInfo.FileItems->GetFile();
    return nullptr;
}

std::string FileNameOf(TLangsItemInfo& itemInfo) {
    if (IPtr<ILangsFile> f = FileOf(itemInfo)) return f->GetFileName();
    return itemInfo.FileItems ? itemInfo.FileItems->GetFileName() : std::string();
}

// Without a file the type is 0, which IsHtmlLikeFileType rejects, so such an item is looked up as
// XML.
uint8_t FileTypeOf(TLangsItemInfo& itemInfo) {
    IPtr<ILangsFile> f = FileOf(itemInfo);
    return f ? f->GetFileType() : 0;
}

bool Quoted(const std::string& s) { return !s.empty() && (s[0] == '"' || s[0] == '\''); }

std::string Unquoted(const std::string& s) {
    if (!Quoted(s)) return s;
    // The closing quote goes only when it matches the opening one, so a value still being typed
    // loses just its first character. The size check keeps a lone quote from counting as a pair.
    if (s.size() >= 2 && s.back() == s.front()) return s.substr(1, s.size() - 2);
    return s.substr(1);
}

std::string PercentHint(std::string hint) {
    // The search resumes just past the inserted "%", so "50@@" becomes "50%" and "@@@@" becomes
    // "%%".
    for (size_t at = hint.find("@@"); at != std::string::npos; at = hint.find("@@", at + 1)) hint.replace(at, 2, "%");
    return hint;
}

// Only the two flags this code sets are dropped; other bits of Flags survive. CurLocate must be
// set before a lookup starts. A caret point of 0, 0 means none, since real points count from 1.
void ClearLookup(TLangsItemInfo& itemInfo) {
    itemInfo.Flags &= ~(mlfFileReference | mlfHasHelp);
    itemInfo.CurLocate->Text.clear();
    itemInfo.ContextPos = itemInfo.ContextEnd = 0;
    itemInfo.DeclPos = -1;
    itemInfo.DeclFile.clear();
    itemInfo.DeclCaretCol = itemInfo.DeclCaretLine = 0;
    itemInfo.DeclItem = -1;
    itemInfo.HintDescription.clear();
    itemInfo.HintSignature.clear();
}

// The point is counted over the text of the latest scan, so pos must be an offset into that text.
void SetCaretPoint(TLangsItemInfo& itemInfo, size_t pos) {
    TextPointOf(LastMarkupScanText(), pos, itemInfo.DeclCaretCol, itemInfo.DeclCaretLine);
}

// A file reference at [Start, End) named Name.
void LocateFileReference(TLangsItemInfo& itemInfo, const std::string& name, size_t start, size_t end) {
    itemInfo.Flags |= mlfFileReference;
    itemInfo.CurLocate->Text = name;
    itemInfo.ContextPos = int32_t(start);
    itemInfo.ContextEnd = int32_t(end);
    SetCaretPoint(itemInfo, start);
    itemInfo.DirectiveText = name;
    itemInfo.DirectiveStart = int32_t(start);
    itemInfo.DirectiveEnd = int32_t(end);
    itemInfo.DirectiveCol = itemInfo.DeclCaretCol;
    itemInfo.DirectiveLine = itemInfo.DeclCaretLine;
}

// The attribute of the tag at the caret whose name or value holds the caret, from a scan of the
// whole tag (the scan at the caret stops there).
bool AttributeAtCaret(const std::string& text, const THtmlParser& atCaret, size_t caret, std::string& name,
                      TAttrValueRec& rec) {
    THtmlParser whole;
    // Besides rejecting an empty tag, this keeps TagEnd - 1 below from wrapping around at 0.
    // Scanning again up to there brings in the attributes that follow the caret.
    if (atCaret.TagEnd <= atCaret.TagStart) return false;
    if (!whole.ParseTagAt(text, atCaret.TagEnd - 1)) return false;
    for (int i = 0; i < whole.GetAttrCount(); ++i) {
        std::string n;
        whole.GetAttrName(i, n);
        TAttrValueRec* r = whole.GetAttrRec(i);
        if (!r) continue;
        // The larger end lets an attribute still match on its name when its ValueEnd lies before
        // NameEnd. Both bounds are inclusive, so a caret right behind the last character counts,
        // and the first match wins.
        const size_t end = std::max(r->NameEnd, r->ValueEnd);
        if (r->NameStart <= caret && caret <= end) {
            name = n;
            rec = *r;
            return true;
        }
    }
    return false;
}

// Appends one category and lets the options of its language add their built-in items with the
// category as parent. The index goes out plus one, so that 0 can mean the category was not made.
void AddCategory(TLangsVarInfArray& items, const char* name, int32_t index, uint8_t langKind, int32_t& category) {
    const int32_t at = AppendVarInfRec(items);
    TLangsVarInfRec& rec = items[size_t(at)];
    rec.Name = name;
    rec.StartPos = index;
    rec.EndPos = posFromText;
    category = at + 1;
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(langKind);
    // An options object of another language adds nothing. The record is complete by now, because
    // appending to items may move its elements.
    if (opts && opts->LangKind == langKind) opts->AddBuiltinItems(items, at);
}

}  // namespace

void SetMarkupFillerFactory(TMarkupFillerFactory factory) {
    std::lock_guard lock(GFactoryLock);
    GFactory = std::move(factory);
}

bool IsHtmlLikeFileType(uint8_t fileType) { return (fileType >= 3 && fileType <= 8) || fileType == 11 || fileType == 67; }

TMarkupFillerKind XmlOptsFillerKind(uint8_t fileType) {
    // Type 67 gets the HTML lookup and help but an XML outline; a document of unknown type 0 gets
    // XML too.
    return IsHtmlLikeFileType(fileType) && fileType != 67 ? TMarkupFillerKind::Html : TMarkupFillerKind::Xml;
}

void GetMarkupCaretText(TLangsItemInfo& itemInfo, std::string& text, size_t& caret) {
    text = itemInfo.FileItems ? itemInfo.FileItems->GetSourceText() : std::string();
    // The caret may equal the text's size, so it is a valid end offset but not always a readable
    // character.
    caret = itemInfo.CaretPos < 0 ? 0 : std::min(size_t(itemInfo.CaretPos), text.size());
}

void TextPointOf(const std::string& text, size_t pos, int32_t& col, int32_t& line) {
    pos = std::min(pos, text.size());
    line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < pos; ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    col = 1;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: in "é<" the "<"
    // has byte offset 2 and column 2, not 3.
    for (size_t i = lineStart; i < pos; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++col;
}

bool XmlCaretLookup(TLangsItemInfo& itemInfo) {
    ClearLookup(itemInfo);
    if (!ScanHtmlAtCaret(itemInfo)) return false;
    THtmlParser& s = SharedHtmlScanner();
    const uint8_t kind = s.TokenKind;
    // The test for an empty name also makes name[0] below valid.
    if ((kind != tkTagName && kind != tkAttrNoValue && kind != tkAttrValue) || s.TagName.empty()) return false;
    std::string name = s.TagName;
    const bool closing = name[0] == '/';
    if (closing) name.erase(0, 1);
    itemInfo.DeclFile = FileNameOf(itemInfo);
    if (kind == tkTagName) {
        itemInfo.ContextPos = int32_t(s.TokenStart);
        // An end tag keeps the -1 from ClearLookup, so it has a context and a caret point but no
        // declaration position.
        if (!closing) itemInfo.DeclPos = int32_t(s.TokenStart);
        SetCaretPoint(itemInfo, s.TokenStart);
        if (!s.TagClosed) ++itemInfo.ContextPos;
        itemInfo.CurLocate->Text = name;
        // The slash was cut from the name, so the column moves on by one to match.
        if (closing) ++itemInfo.DeclCaretCol;
    } else {
        // Within an attribute the result points at the tag, one past its start, and the located
        // name stays empty.
        itemInfo.ContextPos = itemInfo.DeclPos = int32_t(s.TagStart + 1);
    }
    return true;
}

bool HtmlCaretLookup(TLangsItemInfo& itemInfo) {
    ClearLookup(itemInfo);
    if (!ScanHtmlAtCaret(itemInfo)) return false;
    THtmlParser& s = SharedHtmlScanner();
    const std::string& text = LastMarkupScanText();
    // The scan does not hand out its caret, so it is clamped again in the same way to line up with
    // offsets in text.
    const size_t caret = std::min(size_t(std::max(itemInfo.CaretPos, 0)), text.size());
    const uint8_t kind = s.TokenKind;
    if (kind != tkTagName && kind != tkAttrNoValue && kind != tkAttrValue && kind != tkNothing) return false;
    std::string tag = s.TagName;
    // tkNothing may pass without a name, because it leads to the search for the enclosing element
    // at the end.
    if (kind != tkNothing && tag.empty()) return false;
    const bool closing = !tag.empty() && tag[0] == '/';
    if (closing) tag.erase(0, 1);
    TdmHtml& dm = dmHtml();
    bool known = false, component = false;
    const TReactCompletionHook react = GetReactCompletionHook();
    if (kind != tkNothing) {
        // The Hint read and FilterParamsOfTag further down rely on the tag located here. The
        // component hook is asked only for names the tag table lacks, so a known HTML tag takes
        // precedence over a component of the same name.
        known = dm.LocateTag(tag);
        if (known && !Str(dm.cdsTags(), "HelpFile").empty()) itemInfo.Flags |= mlfHasHelp;
        if (!known && react.LocateComponent) component = react.LocateComponent(tag, std::string(), itemInfo);
    }
    itemInfo.DeclFile = FileNameOf(itemInfo);
    if (kind == tkTagName && component) {
        // The component's own item: where it is defined and its description.
        const IPtr<ILangsFileItems> items = itemInfo.CurLocate->Items;
        FillItemHintInfo(itemInfo, itemInfo.CurLocate->ItemIndex, items);
        // StartPos is an offset into the component's own store, so the point is counted over that
        // store's text and not over the scanned page.
        if (TLangsVarInfRec* rec = itemInfo.CurLocate->Rec; rec && rec->StartPos >= 0 && items) {
            TextPointOf(items->GetSourceText(), size_t(rec->StartPos), itemInfo.DeclCaretCol, itemInfo.DeclCaretLine);
            if (itemInfo.DeclFile.empty()) itemInfo.DeclFile = items->GetFileName();
        }
        itemInfo.ContextPos = int32_t(caret + 1);
        // A component without a description shows its tag and the file of its store instead.
        if (itemInfo.HintDescription.empty())
            itemInfo.HintDescription = tag + "  " + (items ? items->GetFileName() : std::string());
        return true;
    }
    if (kind == tkTagName) {
        if (!closing) itemInfo.DeclPos = int32_t(s.TokenStart);
        SetCaretPoint(itemInfo, s.TokenStart);
        if (closing) ++itemInfo.DeclCaretCol;
        itemInfo.ContextPos = int32_t(caret + 1);
        if (!component) itemInfo.CurLocate->Text = tag;
        if (known) itemInfo.HintDescription = Str(dm.cdsTags(), "Hint");
        return true;
    }
    if (kind == tkAttrNoValue || kind == tkAttrValue) {
        itemInfo.ContextPos = itemInfo.DeclPos = int32_t(s.TagStart + 1);
        std::string attr = s.AttrName;
        TAttrValueRec rec;
        std::string wholeName;
        const bool haveRec = AttributeAtCaret(text, s, caret, wholeName, rec);
        // When the second scan finds no attribute, the name from the scan at the caret stays as
        // the fallback.
        if (haveRec) attr = wholeName;
        if (component) {
            // The prop as a member of the component, with its hint.
            if (react.LocateComponent && react.LocateComponent(tag, attr, itemInfo))
                FillItemHintInfo(itemInfo, itemInfo.CurLocate->ItemIndex, itemInfo.CurLocate->Items);
            // A prop that was not found still gives true, since the position of the tag is already
            // filled in.
            return true;
        }
        // An unknown tag has no parameters to search, so only its position is reported.
        if (!known) return true;
        const bool dataMain = SameText(attr, "data-main");
        // The filter has to be in place before LocateParam searches, and ValueID and Hint are then
        // read from the row it found.
        dm.FilterParamsOfTag();
        const bool found = !dataMain && dm.LocateParam(attr);
        const int64_t valueId = found ? Int(dm.cdsParams(), "ValueID") : 0;
        // The value is a file reference for data-main, which skips the table, and for parameters
        // with value ID 1 or 53. With the caret on the attribute name the hint is given instead.
        if (kind == tkAttrValue && (dataMain || valueId == 1 || valueId == 53)) {
            // The scanners give the value without its quotes.
            const std::string name = Unquoted(haveRec ? rec.Value : s.AttrValue);
            size_t start = haveRec ? rec.ValueStart : s.TokenStart;
            // Moving past the quote keeps the range in step with the unquoted name: with the quote
            // at 12 and the value a.js, the range is 13 to 17.
            if (start < text.size() && (text[start] == '"' || text[start] == '\'')) ++start;
            LocateFileReference(itemInfo, name, start, start + name.size());
            return true;
        }
        if (found) itemInfo.HintDescription = PercentHint(Str(dm.cdsParams(), "Hint"));
        return true;
    }
    // Outside a tag: the enclosing element.
    THtmlParser enclosing;
    std::string parent;
    enclosing.GetTagAtPos(text, caret, parent, false);
    // A TokenStart of 0 is turned away because the subtraction below would wrap around.
    if (parent.empty() || enclosing.TokenStart == 0) return false;
    itemInfo.ContextPos = itemInfo.DeclPos = int32_t(enclosing.TokenStart - 1);
    return true;
}

bool CssCaretLookup(TLangsItemInfo& itemInfo) {
    ClearLookup(itemInfo);
    if (!ScanCssAtCaret(itemInfo)) return false;
    TCssParser& css = SharedCssScanner();
    TdmHtml& dm = dmHtml();
    switch (css.CssKind) {
        case ckSelector: {
            // The name is cut at the first colon, so "a:hover" asks for help on "a". For ":root"
            // nothing is left and the help flag stays off, yet the selector is still located.
            const std::string tag = Trim(css.Selector.substr(0, css.Selector.find(':')));
            if (!tag.empty() && dm.HasTagHelp(tag)) itemInfo.Flags |= mlfHasHelp;
            itemInfo.DeclPos = int32_t(css.SelectorStart);
            return true;
        }
        case ckPropName:
        case ckPropValue:
            // Without a property name there is nothing to locate, and the break leads to the false
            // at the end.
            if (css.PropName.empty()) break;
            if (dm.HasCssPropertyHelp(css.PropName)) itemInfo.Flags |= mlfHasHelp;
            itemInfo.DeclFile = FileNameOf(itemInfo);
            itemInfo.ContextPos = itemInfo.DeclPos = int32_t(css.PropStart);
            itemInfo.ContextEnd = int32_t(css.PropEnd);
            return true;
        case ckImport:
            // For an import the scanner's Selector carries the referenced name.
            LocateFileReference(itemInfo, css.Selector, css.TokenStart, css.TokenEnd);
            return true;
        default:
            break;
    }
    // Elsewhere no help topic is known, so there is nothing to locate.
    return false;
}

// ---- TXmlOpts ----

TXmlOpts::TXmlOpts() {
    // The HTML library serves plain XML documents here as well.
    Lib = GetLangsLibList()->GetLib<THtmlLib>();
    LangKind = 1;
    DefaultExt = ".html";
    ResolvesWithoutStatement = true;
    CharSet['<'] = CharSet['='] = true;
}

bool TXmlOpts::CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                                     std::unique_ptr<TLangsFillFileItems>& filler) {
    IPtr<ILangsFile> file = request.Items ? request.Items->GetFile() : nullptr;
    return MakeFiller(XmlOptsFillerKind(file ? file->GetFileType() : 0), request, filler);
}

bool TXmlOpts::FindDeclaration(TLangsItemInfo& itemInfo) {
    return IsHtmlLikeFileType(FileTypeOf(itemInfo)) ? HtmlCaretLookup(itemInfo) : XmlCaretLookup(itemInfo);
}

bool TXmlOpts::TakeCaretWord(TLangsItemInfo& itemInfo) {
    itemInfo.FilterText = itemInfo.ContextName;
    return true;
}

bool TXmlOpts::IsKeywordAtCaret(TLangsItemInfo& itemInfo) {
    if (!IsHtmlLikeFileType(FileTypeOf(itemInfo))) return false;
    std::string topic, helpFile;
    // An item counts as a keyword when it has a help topic. Each such test scans the document
    // again and replaces the shared scan state.
    GetHelpTopic(itemInfo, topic, helpFile);
    return !topic.empty();
}

void TXmlOpts::GetHelpTopic(TLangsItemInfo& itemInfo, std::string& topic, std::string& helpFile) {
    topic.clear();
    helpFile.clear();
    if (!IsHtmlLikeFileType(FileTypeOf(itemInfo))) return;
    TdmHtml& dm = dmHtml();
    // The help file is chosen before the scan, so it can come back with an empty topic; the topic
    // alone tells whether something was found.
    helpFile = dm.DocType() == dtWsf || dm.DocType() == dtWsc ? "script56" : "htm4.01";
    if (!ScanHtmlAtCaret(itemInfo)) return;
    const THtmlParser& s = SharedHtmlScanner();
    if (s.TokenKind == tkTagName || s.TokenKind == tkAttrNoValue || s.TokenKind == tkAttrValue)
        dm.GetTagHelpTopic(s.TagName, topic);
}

void TXmlOpts::AddBuiltinItems(TLangsVarInfArray& items, int32_t parentIndex) {
    const int32_t links = AppendVarInfRec(items);
    items[size_t(links)].Name = "Links";
    items[size_t(links)].StartPos = 0;
    items[size_t(links)].EndPos = 0;
    AddLinesAsItems("DOM,Names,ID,Templates", items, 1, -1);
    // The options of language 4 put the four CSS groups under "Styles". The two script categories
    // are filled the same way when options of language 6 and 5 are registered, and otherwise stay
    // empty.
    AddCategory(items, "Styles", 4, 4, CssCategory);
    AddCategory(items, "JavaScript", 5, 6, JsCategory);
    AddCategory(items, "Visual Basic Script", 6, 5, VbsCategory);
}

// ---- TCssOpts ----

TCssOpts::TCssOpts() {
    LangKind = 4;
    DefaultExt = ".css";
    ResolvesWithoutStatement = true;
    for (char c : {'#', '.', ':', '{'}) CharSet[static_cast<unsigned char>(c)] = true;
}

bool TCssOpts::CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                                     std::unique_ptr<TLangsFillFileItems>& filler) {
    return MakeFiller(TMarkupFillerKind::Css, request, filler);
}

bool TCssOpts::FindDeclaration(TLangsItemInfo& itemInfo) { return CssCaretLookup(itemInfo); }

bool TCssOpts::TakeCaretWord(TLangsItemInfo& itemInfo) {
    itemInfo.FilterText = itemInfo.ContextName;
    return true;
}

bool TCssOpts::IsKeywordAtCaret(TLangsItemInfo& itemInfo) {
    std::string topic, helpFile;
    // This scans the style text again, so results read from the shared CSS scanner earlier are
    // replaced.
    GetHelpTopic(itemInfo, topic, helpFile);
    return !topic.empty();
}

void TCssOpts::GetHelpTopic(TLangsItemInfo& itemInfo, std::string& topic, std::string& helpFile) {
    topic.clear();
    helpFile.clear();
    // In contrast to the markup options, the help file stays empty until a selector or a property
    // is recognised.
    if (!ScanCssAtCaret(itemInfo)) return;
    TCssParser& css = SharedCssScanner();
    TdmHtml& dm = dmHtml();
    if (css.CssKind == ckSelector) {
        const std::string tag = Trim(css.Selector.substr(0, css.Selector.find(':')));
        helpFile = "htm4.01";
        if (!tag.empty()) dm.GetTagHelpTopic(tag, topic);
    } else if ((css.CssKind == ckPropName || css.CssKind == ckPropValue) && !css.PropName.empty()) {
        helpFile = "css2.1";
        dm.GetCssPropertyHelp(css.PropName, -1, topic);
    }
}

void TCssOpts::AddBuiltinItems(TLangsVarInfArray& items, int32_t parentIndex) {
    AddLinesAsItems("Import,\"Class selectors\",\"ID selectors\",Selectors", items, 0, parentIndex);
}

void RegisterMarkupOpts() {
    // The TXmlOpts constructor asks the library registry for THtmlLib, so the classes have to be
    // there first.
    RegisterMarkupLibClasses();
    TLangsOptsList* list = GetLangsOptsList();
    list->Add(std::make_unique<TXmlOpts>());
    list->Add(std::make_unique<TCssOpts>());
}

}  // namespace orvik
