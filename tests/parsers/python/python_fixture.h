// Python under test: the code model's cache and a checker thread (fills run there, as the code
// model runs them), the Python language registered, the real python3 on PATH, and helpers that
// fill files and find items.
#pragma once

#include "codemodel/items/code_items.h"
#include "codemodel/parsing/parse_fixture.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "parsers/languages/run_program_hook.h"
#include "parsers/python/python_library.h"
#include "parsers/python/python_options.h"

#include <gtest/gtest.h>

namespace orvik::test {

class PythonTest : public ParseTest {
protected:
    void SetUp() override {
        CodeModelShutDown();
        ParseTest::SetUp();
        User.Env.Set("PATH", User.Bin + ":/usr/bin:/bin");
        SetDefaultRunProgramLookup(nullptr);
        TPythonLib::SetPydocTimeout(0);
        RegisterPythonLanguage();
        StartChecker();
    }
    void TearDown() override {
        SetActiveProject(nullptr);
        ParseTest::TearDown();
        CodeModelShutDown();
        SetDefaultRunProgramLookup(nullptr);
        TPythonLib::SetPydocTimeout(0);
    }
    // Writes the file and fills its model on the checker; its items.
    IPtr<ILangsFileItems> FillPy(const std::string& name, const std::string& text) {
        IPtr<ILangsFile> f = Get(Write(name, text));
        Checker->Run([&] { ParseFileItems(f, 0, Checker.get(), nullptr); });
        return Items(f);
    }
    static int32_t Find(const IPtr<ILangsFileItems>& items, const std::string& name, int kind = -1,
                        int32_t parent = INT32_MIN) {
        for (int32_t i = 0; i < items->Count(); ++i) {
            const TLangsVarInfRec* r = items->GetItem(i);
            if (r->Name == name && (kind < 0 || r->Kind == kind) && (parent == INT32_MIN || r->ParentIndex == parent))
                return i;
        }
        return -1;
    }
    // A program in the test's own bin folder.
    std::string Program(const std::string& name, const std::string& script) {
        const std::string path = User.Bin + "/" + name;
        TIsolatedUser::WriteFile(path, script, 0755);
        return path;
    }
};

}  // namespace orvik::test
