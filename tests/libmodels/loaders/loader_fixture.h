// Projects in a fresh folder for the module-loader models: the active project set through the
// project hooks, files written into it, filled by the real syntax-tree reader over the parser
// tool's trees (the built program), and the real library files of the test-only npm manifest.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/registries/project_hooks.h"
#include "libmodels/loaders/loader_registration.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/support/js_fill_fixture.h"

namespace orvik::test {

inline std::string NpmFixture(const std::string& rel) {
    return std::string(ORVIK_SOURCE_DIR) + "/tests/fixtures/npm/node_modules/" + rel;
}

class LoaderTest : public JsFillTest {
protected:
    void SetUp() override {
        JsFillTest::SetUp();
        SetJsTreeParser(nullptr);
        IpcToolHooks().Program = ORVIK_PROGRAM;
        CreateLangsFilesList();
        RegisterModuleLoaderModels();
        Root = Tmp.Path() + "/P/";
        std::filesystem::create_directories(Root);
    }
    void TearDown() override {
        FinalizeModuleLoaderModels();
        SetActiveProject(nullptr);
        ResetIpcTool(1);
        IpcToolHooks() = TIpcToolHooks();
        JsFillTest::TearDown();
    }
    void OpenProject() {
        auto project = std::make_shared<TProjectBase>();
        project->SetRootDir(Root);
        project->SetFileName(Root + "p.prj");
        SetActiveProject(project);
    }
    // Writes a file of the project (its folders made); the full name.
    std::string Write(const std::string& rel, const std::string& text) {
        std::string path = Root + rel;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteText(path, text);
        return path;
    }
    std::string Copy(const std::string& from, const std::string& rel) {
        return Write(rel, ReadText(from));
    }
    // The cache's model of a file, parsed now; its items.
    IPtr<ILangsFileItems> Parse(const std::string& path) {
        IPtr<ILangsFile> file;
        GetLangsFilesList()->GetFile(path, 0, file);
        EXPECT_TRUE(file) << path;
        if (!file) return nullptr;
        Files.push_back(file);
        EXPECT_TRUE(ParseFileItems(file, prPriorityEditor, nullptr, nullptr)) << path;
        IPtr<ILangsFileItems> items;
        file->GetItems(items);
        return items;
    }
    static const TLangsVarInfRec* Named(const IPtr<ILangsFileItems>& items, const std::string& name, int32_t parent,
                                       bool anyParent = false) {
        for (int32_t i = 0; items && i < items->Count(); ++i) {
            const TLangsVarInfRec* r = items->GetItem(i);
            if (r->Name == name && (anyParent || r->ParentIndex == parent)) return r;
        }
        return nullptr;
    }
    std::string Root;
};

}  // namespace orvik::test
