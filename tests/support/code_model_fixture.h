// Shared set-up of the code-model tests: language options of a case-sensitive and a
// case-insensitive language, and file models whose stores are opened for filling.
#pragma once

#include "codemodel/files/parsed_file.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/store/file_items_store.h"

#include "foundation/core/app_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace orvik::test {

// Language kind 6, names case-sensitive.
class TCaseOpts : public TCustomLangOpts {
public:
    TCaseOpts() { LangKind = 6; CaseSensitive = true; }
};
// Language kind 5, names case-insensitive.
class TNoCaseOpts : public TCustomLangOpts {
public:
    TNoCaseOpts() { LangKind = 5; CaseSensitive = false; }
};

inline TCustomLangOpts* CaseOpts() { return GetLangsOptsList()->Add(std::make_unique<TCaseOpts>()); }
inline TCustomLangOpts* NoCaseOpts() { return GetLangsOptsList()->Add(std::make_unique<TNoCaseOpts>()); }

// Makes file models and closes them at the end, so their stores and models are freed.
class CodeModelTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto& f : FFiles) f->GetObject()->Close();
        FFiles.clear();
    }
    // A model of kind LangKind, up to date as after a fill, whose store is writable (as during a fill).
    IPtr<ILangsFile> NewFile(const std::string& name, uint8_t langKind = 6) {
        CaseOpts();
        NoCaseOpts();
        IPtr<ILangsFile> f = TILangsFile::Create(name, langKind);
        f->SetModified(false);
        f->SetChanged(false);
        Items(f)->GetObject()->ReadOnly = false;
        FFiles.push_back(f);
        return f;
    }
    // Posted events hold their files until they are delivered: waits until the queue is worked off.
    static void WaitForPostedEvents() {
        while (detail::AppEventDeliveryThreadRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    static IPtr<ILangsFileItems> Items(const IPtr<ILangsFile>& f) {
        IPtr<ILangsFileItems> items;
        f->GetItems(items);
        return items;
    }
    std::vector<IPtr<ILangsFile>> FFiles;
};

}  // namespace orvik::test
