// Choosing completion entries in real frames: insertion by the language's rules, second lists,
// value editors, the caption type chooser and the popup's helpers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/store/file_items_intf.h"
#include "editor/gui/text/editor_text_routines.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/editor_services_install.h"
#include "documents/gui/services/services_hooks.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "documents/support/text_frame_fixture.h"
#include "editor/completion/completion_item_text.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/gui/completion/completion_form.h"
#include "foundation/text/strings.h"

using namespace orvik;
using namespace orvik::test;

namespace {

class CompletionChoice : public TextFrameTest {
protected:
    void SetUp() override {
        TextFrameTest::SetUp();
        InitLangsScan();
        InstallEditorServicesHooks();
        Services = std::make_unique<TfrmCommonChild>();
        Services->Popup().AutoSelIfOneMatch = false;
    }
    void TearDown() override {
        if (Services) Services->Popup().CloseList();
        Services.reset();
        RemoveEditorServicesHooks();
        TextFrameTest::TearDown();
    }
    TfmeChild* OpenAt(const std::string& name, const std::string& text, int caret) {
        TfmeChild* f = Form->Open(Write(name, text));
        Services->AttachEditor(f->Editor());
        f->Editor()->SetCaretPos(caret);
        Parse(f);
        return f;
    }
    // The model of the frame's text, parsed now.
    static void Parse(TfmeChild* f) {
        IPtr<ILangsFile> model;
        f->GetCodeModel(model);
        ASSERT_TRUE(model);
        TLangsItemInfo info;
        TPoint p = CaretXY(*f->Editor());
        f->FillItemInfo(info, p, true, true);
        std::cerr << "parse " << ParseFileItems(model, prPriorityEditor, nullptr, nullptr) << "\n";
        IPtr<ILangsFileItems> items;
        model->GetItems(items);
        std::cerr << "items " << (items ? items->Count() : -1) << "\n";
    }
    // Opens the list by the explicit command.
    void Execute(TfmeChild* f) { Services->Popup().ExecuteAtCaret(f->Editor()); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : Services->Popup().ShownItems()) names.push_back(GetCompletionItemName(e.Text));
        return names;
    }
    // Selects the shown entry of that name and accepts it with Key.
    bool Choose(const std::string& name, const std::string& key, Qt::KeyboardModifiers shift = Qt::NoModifier) {
        const auto& shown = Services->Popup().ShownItems();
        for (size_t i = 0; i < shown.size(); ++i)
            if (Trim(GetCompletionItemName(shown[i].Text)) == name) {
                Services->Popup().SetPosition(int(i));
                Services->Popup().ValidateItem(key, shift);
                return true;
            }
        return false;
    }

    std::unique_ptr<TfrmCommonChild> Services;
};

TEST_F(CompletionChoice, Smoke) {
    const std::string text = "var x = pars";
    TfmeChild* f = OpenAt("a.js", text, int(text.size()));
    std::cerr << "active " << (EditorServicesHooks().ActiveEditor() == f->Editor()) << " kind " << int(EditorServicesHooks().ActiveHighlighterKind()) << "\n";
    std::string w = "pars";
    bool can = true;
    Services->CompletionExecute(w, can);
    std::cerr << "can " << can << " count " << Services->Popup().Items->Count() << " lang " << int(Services->LanguageKind) << " ctx " << CompletionItemInfo().ContextName << " pos " << CompletionItemInfo().ContextPos << "\n";
    {
        TCodeCompletionRec r;
        TLangsItemInfo& ii = CompletionItemInfo();
        TCustomLangOpts* o = GetLangsOptsList()->GetOpts(6);
        std::cerr << "opts " << (o ? o->Keywords.size() : 999) << " lk " << int(ii.LangKind) << " files " << ii.LinkedFiles.size() << " afterop " << ii.DefInfo.AfterOperator << " line " << ii.LineText << "\n";
        if (o) o->FillCompletionList(ii, r);
        std::cerr << "direct " << r.List().Count() << "\n";
    }
    Execute(f);
    auto names = Names();
    for (auto& n : names) std::cerr << "[" << n << "]\n";
    ASSERT_TRUE(Choose("parseInt", "\r"));
    std::cerr << f->Editor()->GetText() << "\n";
}

}  // namespace
