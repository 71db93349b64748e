// The code model and the resolver started for one test in a fresh HOME, a data folder with a small
// "EcmaScript.js", the syntax-tree reader registered, and fills of JavaScript texts through the
// JavaScript options with trees from the recordings (or another tree parser).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/caret/caret_hooks.h"
#include "codemodel/listing/member_listing.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/parsing/parse_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "editor/completion/completion_item_text.h"
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/multi/configured_multi.h"
#include "editor/highlighters/xml_highlighter.h"
#include "editor/highlighters/multi/language_sections.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/app_folders.h"
#include "parsers/jstree/js_tree_reader.h"
#include "parsers/support/recorded_trees.h"
#include "support/scoped_test_user.h"
#include "support/test_util.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

namespace orvik::test {

// The editor's completion item texts, as the program gives them to the resolver.
inline std::string JsItemTextEx(const std::string& kind, const std::string& name, const std::string& type,
                                const std::string& description) {
    return FormatCompletionItemEx(kind, name, type, description);
}
inline std::string JsItemText(const std::string& name, const std::string& type, const void*) {
    return FormatCompletionItem(name, type, {});
}

class JsFillTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(Tmp.Path() + "/home");
        Env.Set("HOME", Tmp.Path() + "/home");
        Env.Set("XDG_CONFIG_HOME", Tmp.Path() + "/home/.config");
        Env.Set("XDG_DATA_HOME", Tmp.Path() + "/home/.local/share");
        Env.Set("XDG_RUNTIME_DIR", Tmp.Path());
        Env.Set("XDG_CACHE_HOME", Tmp.Path() + "/home/.cache");
        Scoped = std::make_unique<TScopedTestUser>();
        SetProgramFolder(Tmp.Path() + "/prog");
        std::filesystem::create_directories(GetDataFolder());
        WriteText(GetDataFolder() + "EcmaScript.js", "var Object; var Array; function parseInt(s) {}\n");
        CodeModelShutDown();
        CodeModelStartUp();
        InitLangsScan();
        ResolverStartUp({&JsItemTextEx, &JsItemText});
        RegisterJScriptHighlighters();
        RegisterCssHighlighter();
        RegisterXMLHighlighter();
        RegisterHTMLHighlighter();
        RegisterConfiguredMultiHighlighters();
        InstallLanguageSectionsHook();
        RegisterJsTreeReader();
        SetJsTreeParser(RecordedTreeParser());
    }
    void TearDown() override {
        SetJsTreeParser(nullptr);
        ParseAllowedHook = nullptr;
        for (auto& f : Files) f->GetObject()->Close();
        Files.clear();
        FreeLangsFilesList();
        while (detail::AppEventDeliveryThreadRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        UnregisterJsTreeReader();
        ResolverShutDown();
        // The resolver leaves the hooks that ask its freed helper; fills without it must not ask them.
        FindEntryTypesHook = nullptr;
        StoredCompletionTypeHook = nullptr;
        DoneLangsScan();
        CodeModelShutDown();
        SetProgramFolder("");
        Scoped.reset();
    }

    // A model of Name in the test's folder.
    IPtr<ILangsFile> NewFile(const std::string& name) {
        IPtr<ILangsFile> file = TILangsFile::Create(Tmp.Path() + "/src/" + name);
        Files.push_back(file);
        return file;
    }
    // Fills File's new items with Text (the fixture's text when empty) through the JavaScript options.
    IPtr<ILangsFileItems> FillFile(const IPtr<ILangsFile>& file, std::string text, bool* result = nullptr,
                                   TLangsFillFileItemsRec* request = nullptr) {
        if (text.empty()) text = ReadText(TreeFixtureDir() + GetFileName(file->GetFileName()));
        TLangsFillFileItemsRec r = request ? *request : TLangsFillFileItemsRec();
        if (!r.Items) r.Items = TILangsFileItems::Create(file);
        r.Items->SetSourceText(text);
        r.HighlighterKind = 6;
        std::unique_ptr<TLangsFillFileItems> filler;
        EXPECT_TRUE(GetLangsOptsList()->GetOpts(6)->CreateFileItemsFiller(r, filler));
        EXPECT_TRUE(dynamic_cast<TAcornFillFileItems*>(filler.get())) << "the reader fills JavaScript";
        bool ok = filler && filler->RunFill();
        if (result) *result = ok;
        return r.Items;
    }
    IPtr<ILangsFileItems> Fill(const std::string& name, bool* result = nullptr) {
        return FillFile(NewFile(name), std::string(), result);
    }
    // The item of that name (under Parent unless AnyParent); -1 when none.
    static int32_t Find(const IPtr<ILangsFileItems>& items, const std::string& name, int32_t parent = 0,
                        bool anyParent = true) {
        for (int32_t i = 0; i < items->Count(); ++i) {
            const TLangsVarInfRec* r = items->GetItem(i);
            if (r->Name == name && (anyParent || r->ParentIndex == parent)) return i;
        }
        return -1;
    }
    // The link items (kind 100) named Name.
    static std::vector<const TLangsVarInfRec*> LinkItems(const IPtr<ILangsFileItems>& items, const std::string& name) {
        std::vector<const TLangsVarInfRec*> r;
        for (int32_t i = 0; i < items->Count(); ++i)
            if (items->GetItem(i)->Kind == ikLink && items->GetItem(i)->Name == name) r.push_back(items->GetItem(i));
        return r;
    }

    TempDir Tmp;
    TEnvScope Env;
    std::unique_ptr<TScopedTestUser> Scoped;
    std::vector<IPtr<ILangsFile>> Files;
};

}  // namespace orvik::test
