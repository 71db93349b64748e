/*
 * Supplies helpers used around the highlighters. SharedHighlighter hands out instances from one
 * list that owns them, while the attribute functions load or save through a TSynSettingsStore, for
 * which an ini file is wrapped in a small adapter. Before either direction, attributes get stored
 * names built from class name and caption, so both use the same keys. The indentation functions
 * all rest on one leading-blank scan, and the folding pair walks the fold nodes of a line range
 * and changes those that are comments or strings.
 */
#include "editor/highlighters/highlighter_services.h"

#include "editor/highlighters/common_fold_highlighter.h"
#include "editor/highlighters/multi_highlighter_base.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/waits.h"
#include "platform/synedit/fold_view.h"

#include <vector>

namespace orvik {

// Shared instances ---------------------------------------------------------------------------

namespace {
std::vector<std::unique_ptr<TSynCustomHighlighter>>& SharedList() {
    static std::vector<std::unique_ptr<TSynCustomHighlighter>> list;
    return list;
}
}  // namespace

TSynCustomHighlighter* SharedHighlighter(const TSynHighlighterClass& cls, int& index) {
    // The shared instances hold scan state: a worker must use a private instance instead.
    IsMainThread(true);
    // Classes are matched by the address of their class record, so an instance of a derived class
    // does not answer a request for its base. The list holds owning pointers, so instances handed
    // out earlier stay where they are when it grows.
    auto& list = SharedList();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (&list[i]->ClassType() == &cls) {
            index = int(i);
            return list[i].get();
        }
    index = -1;
    // A class without a creator function yields null and leaves index at -1; nothing is added to
    // the list.
    if (!cls.Create) return nullptr;
    list.push_back(cls.Create());
    index = int(list.size()) - 1;
    return list.back().get();
}

TSynCustomHighlighter* SharedHighlighter(const TSynHighlighterClass& cls) {
    int index = -1;
    return SharedHighlighter(cls, index);
}

// Pointers handed out before this call dangle afterwards; a later request builds a new instance
// and numbering starts again at 0.
void FreeSharedHighlighters() { SharedList().clear(); }

// Attributes ---------------------------------------------------------------------------------

namespace {

// Adapts an ini file to the settings interface. It keeps only a reference, so the ini file must
// outlive the store, including one returned by MakeIniSettingsStore.
class TIniSettingsStore : public TSynSettingsStore {
public:
    explicit TIniSettingsStore(IFPIniFileUTF8& ini) : FIni(ini) {}
    bool ValueExists(const std::string& section, const std::string& key) override {
        return FIni.ValueExists(section, key);
    }
    int ReadInteger(const std::string& section, const std::string& key, int def) override {
        return FIni.ReadInteger(section, key, def);
    }
    void WriteInteger(const std::string& section, const std::string& key, int value) override {
        FIni.WriteInteger(section, key, value);
    }

private:
    IFPIniFileUTF8& FIni;
};

// Lists the highlighters whose attributes count: for a multi highlighter its default first, then
// its schemes, skipping null ones; otherwise the highlighter itself. The pointers are borrowed.
std::vector<TSynCustomHighlighter*> TreatedHighlighters(TSynCustomHighlighter& highlighter) {
    std::vector<TSynCustomHighlighter*> out;
    if (auto* multi = dynamic_cast<TSynCustomMultiHighlighter*>(&highlighter)) {
        if (multi->DefaultHighlighter()) out.push_back(multi->DefaultHighlighter());
        for (int i = 0; i < multi->SchemeCount(); ++i)
            if (auto* h = multi->SchemeHighlighter(i)) out.push_back(h);
    } else {
        out.push_back(&highlighter);
    }
    return out;
}

// Must run before each load or save, since the stored name follows the current caption.
void NameAttributes(TSynCustomHighlighter& h) {
    const std::string cls = h.ClassName();
    for (int i = 0; i < h.AttrCount(); ++i) {
        TSynHighlighterAttributes* a = h.Attribute(i);
        a->SetStoredName(cls + "_" + a->Caption());
    }
}

}  // namespace

std::unique_ptr<TSynSettingsStore> MakeIniSettingsStore(IFPIniFileUTF8& ini) {
    return std::make_unique<TIniSettingsStore>(ini);
}

void LoadHighlighterAttributes(TSynSettingsStore& settings, TSynCustomHighlighter& highlighter) {
    for (TSynCustomHighlighter* h : TreatedHighlighters(highlighter)) {
        NameAttributes(*h);
        for (int i = 0; i < h->AttrCount(); ++i) h->Attribute(i)->LoadFromSettings(settings);
    }
}

void SaveHighlighterAttributes(TSynSettingsStore& settings, TSynCustomHighlighter& highlighter) {
    for (TSynCustomHighlighter* h : TreatedHighlighters(highlighter)) {
        NameAttributes(*h);
        for (int i = 0; i < h->AttrCount(); ++i) h->Attribute(i)->SaveToSettings(settings);
    }
}

void LoadHighlighterAttributes(IFPIniFileUTF8& settings, TSynCustomHighlighter& highlighter) {
    TIniSettingsStore store(settings);
    LoadHighlighterAttributes(store, highlighter);
}

void SaveHighlighterAttributes(IFPIniFileUTF8& settings, TSynCustomHighlighter& highlighter) {
    TIniSettingsStore store(settings);
    SaveHighlighterAttributes(store, highlighter);
}

// Indentation --------------------------------------------------------------------------------

bool IsBlankText(const char* text) {
    if (!text) return true;
    // Read as unsigned, because bytes from 128 up, as in UTF-8 text, could otherwise be negative
    // and pass for blanks.
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p)
        if (*p > 32) return false;
    return true;
}

bool IsBlankText(const std::string& text) { return IsBlankText(text.c_str()); }

int GetTextIndent(const char* text, int tabWidth, char& firstChar) {
    firstChar = 0;
    if (!text) return -1;
    int width = 0;
    const unsigned char* p = (const unsigned char*)text;
    // A tab adds the full tabWidth and does not advance to the next tab stop: two spaces and a tab
    // at width 4 give 6, not 4.
    for (; *p && *p <= 32; ++p) width += *p == '\t' ? tabWidth : 1;
    if (!*p) return -1;
    firstChar = char(*p);
    return width;
}

int TextIndent(const char* text, int tabWidth) {
    char first;
    return GetTextIndent(text, tabWidth, first);
}

// Makes a blank text and an unindented one look alike; use TextIndent where the difference
// matters.
int TextIndentOrZero(const char* text, int tabWidth) {
    int n = TextIndent(text, tabWidth);
    return n < 0 ? 0 : n;
}

// Folding comments ---------------------------------------------------------------------------

void FoldCommentBlocks(ISynFoldView& editor, int fromLine, int mode, int toLine) {
    auto* hl = dynamic_cast<TSynCommonFoldHighlighter*>(editor.FoldHighlighter());
    if (!hl) return;
    const TSynFoldActions wanted = mode == 1 ? sfaFoldFold : sfaFoldHide;
    if (fromLine < 0) fromLine = 0;
    // The range is cut to the existing lines; a view without lines gives -1 here, so the loop does
    // not run.
    if (toLine >= editor.LineCount()) toLine = editor.LineCount() - 1;
    for (int line = fromLine; line <= toLine; ++line) {
        auto nodes = hl->FoldNodeInfo(line);
        for (int i = nodes->Count() - 1; i >= 0; --i) {
            const TSynFoldNodeInfo& node = nodes->Item(i);
            // A node must both offer the requested action and be a comment or string fold, so code
            // blocks on the same line stay as they are.
            if ((node.FoldAction & wanted) && hl->IsCommentOrStringRange(unsigned(node.FoldType)))
                editor.CollapseFold(line, i, mode != 1);
        }
    }
}

void UnfoldCommentBlocks(ISynFoldView& editor, int fromLine, int toLine) {
    auto* hl = dynamic_cast<TSynCommonFoldHighlighter*>(editor.FoldHighlighter());
    if (!hl) return;
    if (fromLine < 0) fromLine = 0;
    if (toLine >= editor.LineCount()) toLine = editor.LineCount() - 1;
    for (int line = fromLine; line <= toLine; ++line) {
        auto nodes = hl->FoldNodeInfo(line);
        for (int i = nodes->Count() - 1; i >= 0; --i) {
            const TSynFoldNodeInfo& node = nodes->Item(i);
            // Asks the view for the current state and not the node for its actions, so no mode is
            // needed to undo a collapse.
            if (editor.IsFoldCollapsed(line, i) && hl->IsCommentOrStringRange(unsigned(node.FoldType)))
                editor.ExpandFold(line, i);
        }
    }
}

}  // namespace orvik
