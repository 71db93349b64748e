// A user of their own with a "FileTypes.xml" and an "hl.ini" the test writes, no shared
// highlighters and no remembered choices before and after.
#pragma once

#include <filesystem>
#include <string>

#include "codemodel/filetypes/file_types.h"
#include "editor/choice/highlighter_choice.h"
#include "editor/highlighters/highlighter_services.h"
#include "editor/settings/editor_test_env.h"
#include "foundation/core/identity.h"

class THighlighterChoiceEnv : public TEditorEnv {
protected:
    void SetUp() override {
        const std::string prog = User.Tmp.Path() + "/prog/";
        std::filesystem::create_directories(prog);
        orvik::SetProgramFolder(prog);
        FOldShort = orvik::AppShortName;
        FOldVendor = orvik::VendorName;
        orvik::AppShortName = "orvik";
        orvik::VendorName = "Pelmora";
        TEditorEnv::SetUp();
        ResetHighlighters();
        orvik::FreeFileTypes();
    }
    void TearDown() override {
        ResetHighlighters();
        orvik::FreeFileTypes();
        TEditorEnv::TearDown();
        orvik::SetProgramFolder("");
        orvik::AppShortName = FOldShort;
        orvik::VendorName = FOldVendor;
    }
    static void ResetHighlighters() {
        orvik::FreeSharedHighlighters();
        orvik::ResetHighlighterChoice();
    }
    // Writes "FileTypes.xml" and loads the registry from it.
    void LoadFileTypes(const std::string& xml) {
        TIsolatedUser::WriteFile(orvik::GetFileTypesXmlPath(), xml);
        bool modified = false;
        orvik::ReloadFileTypes(modified, false);
    }
    // User-defined types naming highlighters by their "hl" names.
    void LoadUserTypes() {
        LoadFileTypes(
            "<Config>\n"
            "  <type name=\"php1\" ext=\".ph1\" hl=\"php\"/>\n"
            "  <type name=\"php2\" ext=\".ph2\" hl=\"PHP\"/>\n"
            "  <type name=\"php3\" ext=\".ph3\" hl=\"Php\"/>\n"
            "  <type name=\"odd\" ext=\".odd\" hl=\"Klingon\"/>\n"
            "  <type name=\"java\" ext=\".jv\" hl=\"Java\"/>\n"
            "  <type name=\"myperl\" ext=\".prq\" hl=\"perl\"/>\n"
            "</Config>\n");
    }

private:
    std::string FOldShort, FOldVendor;
};
