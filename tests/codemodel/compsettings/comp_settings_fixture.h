// A completion settings helper of its own for one test: a program folder whose "Data" holds the
// program's file, the user's common folder for the user's file, a parsed-file cache, and files
// of the test's source folder as the places a name is looked up from.
#pragma once

#include "../cache/cache_fixture.h"
#include "codemodel/compsettings/completion_settings_file.h"
#include "codemodel/compsettings/completion_settings_helper.h"
#include "codemodel/items/code_items.h"
#include "foundation/core/active_project.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"

#include <memory>
#include <string>

namespace orvik::test {

class CompSettingsTest : public CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        NoCaseOpts();
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        ProgramIni = GetDataFolder() + "codecomp.ini";
        UserIni = IncludeTrailingPathDelimiter(GetVendorCommonFolder(true)) + "codecomp.ini";
    }
    void TearDown() override {
        Helper.reset();
        SetActiveProjectDir(std::string());
        SetProgramFolder(std::string());
        CacheTest::TearDown();
    }
    // The helper, made after the files were written (it reads them on first use).
    TCodeCompletionHelper& H() {
        if (!Helper) Helper = std::make_unique<TCodeCompletionHelper>();
        Helper->EnsureFiles();
        return *Helper;
    }
    // A model of the test's source folder with its kind, host kind and state flags.
    IPtr<ILangsFileItems> Place(const std::string& name, uint8_t hostKind = 0, uint32_t flags = 0) {
        IPtr<ILangsFile> f = Get(Write(name, ""));
        f->SetHostKind(hostKind);
        for (uint8_t bit = 0; bit < 32; ++bit)
            if (flags & (1u << bit)) f->SetFlag(bit, true);
        return Items(f);
    }
    std::string TypeOf(const std::string& name, const IPtr<ILangsFileItems>& items, uint8_t language = 6) {
        std::string type;
        H().FindEntryTypeName(name, type, language, items);
        return type;
    }

    std::unique_ptr<TCodeCompletionHelper> Helper;
    std::string ProgramIni, UserIni;
};

}  // namespace orvik::test
