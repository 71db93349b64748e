// The scanners' start-up for one test (the code model's registries fresh before and after), and
// fills of VBScript texts through the VBScript options.
#pragma once

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/caret/caret_hooks.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "codemodel/vbscript/vbs_file_filler.h"
#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvik::test {

class ScanStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        CodeModelShutDown();
        InitLangsScan();
    }
    void TearDown() override {
        for (auto& f : FFiles) f->GetObject()->Close();
        FFiles.clear();
        KeepRunningCheck = nullptr;
        ItemHasHelpHook = nullptr;
        ItemHelpTopicHook = nullptr;
        TypeLibDefinitionHook = nullptr;
        FreeLangsFilesList();
        while (detail::AppEventDeliveryThreadRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ResolverShutDown();  // the scanners' start-up may have started the resolver
        DoneLangsScan();
        CodeModelShutDown();
    }
    // Fills a new file of language kind 5 with Text through the VBScript options.
    IPtr<ILangsFileItems> Fill(const std::string& text, bool* result = nullptr) {
        IPtr<ILangsFile> file = TILangsFile::Create("/nowhere/v" + std::to_string(++FCount) + ".vbs", 5);
        FFiles.push_back(file);
        return FillFile(file, text, result);
    }
    // Fills File's new items with Text through the VBScript options; Result gets the fill's answer.
    static IPtr<ILangsFileItems> FillFile(const IPtr<ILangsFile>& file, const std::string& text,
                                          bool* result = nullptr) {
        TLangsFillFileItemsRec r;
        r.Items = TILangsFileItems::Create(file);
        r.Items->SetSourceText(text);
        r.HighlighterKind = 5;
        std::unique_ptr<TLangsFillFileItems> filler;
        EXPECT_TRUE(GetLangsOptsList()->GetOpts(5)->CreateFileItemsFiller(r, filler));
        bool ok = filler && filler->RunFill();
        if (result) *result = ok;
        return r.Items;
    }
    // A request over Text (a range of it when Length > 0) of a new file, its store writable.
    TLangsFillFileItemsRec Request(const std::string& text, int32_t start = 0, int32_t length = 0,
                                   int32_t categoryOffset = 0) {
        IPtr<ILangsFile> file = TILangsFile::Create("/nowhere/r" + std::to_string(++FCount) + ".vbs", 5);
        FFiles.push_back(file);
        TLangsFillFileItemsRec r;
        r.Items = TILangsFileItems::Create(file);
        r.Items->SetSourceText(text);
        r.Items->GetObject()->ReadOnly = false;
        r.Value1 = start;
        r.TextLength = length;
        r.Value3 = categoryOffset;
        return r;
    }
    // The item of that name under Parent (any parent with AnyParent); -1 when none.
    static int32_t Find(const IPtr<ILangsFileItems>& items, const std::string& name, int32_t parent = 0,
                        bool anyParent = true) {
        for (int32_t i = 0; i < items->Count(); ++i) {
            const TLangsVarInfRec* r = items->GetItem(i);
            if (r->Name == name && (anyParent || r->ParentIndex == parent)) return i;
        }
        return -1;
    }
    std::vector<IPtr<ILangsFile>> FFiles;
    int FCount = 0;
};

}  // namespace orvik::test
