// A fresh user and working folder for the project model's tests, a window stand-in that keeps a
// list of open documents and a main file, and the error and question boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "documents/frames/main_form.h"
#include "foundation/core/helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/system/environment.h"
#include "foundation/text/json.h"
#include "projects/items/project_item.h"
#include "projects/model/custom_project.h"
#include "projects/types/project_types.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

namespace orvik {

// Gives the project model tests a main window without any user interface, plus a fresh user and
// working folder. The fake form keeps open documents as a list of names and an active index, which
// the model reaches through IMainForm and a test can read or set directly. The fixture creates the
// registries, installs the form and the recording hooks, and takes them down in the order their
// users need. Error and question boxes end up in lists, and questions get a preset answer.
class TFakeDoc : public TInterfacedObject, public ICustomChildForm {
public:
    explicit TFakeDoc(std::string name) : FName(std::move(name)) {}
    std::string GetFileName() override { return FName; }
    void SetFileName(const std::string& fileName) override { FName = fileName; }
    TCustomChildFrame* GetChildFrame() override { return nullptr; }

private:
    std::string FName;
};

// The window as the project model sees it: documents by name, the active index, the main file.
class TFakeMainForm : public IMainForm {
public:
    std::vector<IPtr<ICustomChildForm>> Docs;
    TImageList* Images = nullptr;  // none unless a test gives one
    int Active = -1;
    std::string MainFile;
    bool AllowOpen = true;
    bool AllowDocsQuery = true;
    int BusyDepth = 0;

    // Selecting stores an index unchecked, so the range is tested here: -1, or an index past the
    // end, gives an empty pointer.
    IPtr<ICustomChildForm> GetActiveDocument() override {
        return Active >= 0 && Active < int(Docs.size()) ? Docs[size_t(Active)] : IPtr<ICustomChildForm>();
    }
    std::string GetMainFileName() override { return MainFile; }
    void SetActiveDocument(const IPtr<ICustomChildForm>& doc) override {}
    void SetMainFileName(const std::string& fileName) override { MainFile = fileName; }
    int GetChildCount() override { return int(Docs.size()); }
    // The flag and the name are ignored: the caller's list is replaced by all documents, and the
    // result is false when there are none.
    bool GetChildInterfaces(ICustomChildFormArray& docs, bool, const std::string&) override {
        docs = Docs;
        return !docs.empty();
    }
    void SelectChildByIndex(int index) override { Active = index; }
    bool SaveAllChildren(bool) override { return true; }
    void SaveDesktopNow() override {}
    bool OpenDocument(const std::string& fileName, bool activate, IPtr<ICustomChildForm>& doc, bool) override {
        // Opening needs a file on disk, so a test has to write it first.
        if (!CheckFileExists(fileName)) return false;
        for (const auto& d : Docs)
            if (d->GetFileName() == fileName) return true;
        doc = IPtr<ICustomChildForm>(new TFakeDoc(fileName));
        Docs.push_back(doc);
        // The new document was appended, so its index is the new size less one: the third one
        // opened gets index 2.
        if (activate) Active = int(Docs.size()) - 1;
        return true;
    }
    bool BackupAllDocuments() override {
        ++Backups;
        return true;
    }
    intptr_t SendMessage(uint32_t, intptr_t, TMsgParam) override { return 0; }
    void SetStatusText(const std::string&) override {}
    void ShowTrayNotice(const std::string&, int) override {}
    void ShowPopupNotice(const std::string& text, const std::string&, int, int, int) override { Notices.push_back(text); }
    std::vector<TActionList*>* GetActionLists() override { return nullptr; }
    TImageList* GetImageList() override { return Images; }
    QMenuBar* GetMainMenu() override { return nullptr; }
    int AddBitmapResource(const std::string&, TImageList*) override { return -1; }
    int AddIconResource(const std::string&, TImageList*) override { return -1; }
    bool CanOpenProject() override { return AllowOpen; }
    bool SaveModifiedDocumentsQuery() override { return AllowDocsQuery; }
    // Calls nest, so BusyDepth is back at 0 only when each begin has had its end.
    void BeginBusy() override { ++BusyDepth; }
    void EndBusy() override { --BusyDepth; }

    std::vector<std::string> Notices;
    int Backups = 0;  // calls of BackupAllDocuments
};

// The project code is given the address of Form and the hooks capture this object, so both must be
// withdrawn in TearDown before the members are destroyed. A derived fixture calls this SetUp first
// and this TearDown last.
class ProjectFixture : public ::testing::Test {
protected:
    TIsolatedUser User;
    TScopedTestUser Scoped;
    TFakeMainForm Form;
    std::vector<std::string> Errors;
    std::vector<std::string> Questions;
    bool Answer = false;
    std::string Dir;

    void SetUp() override {
        // The registries must exist before the standard item classes are entered in them.
        CreateProjectRegistries();
        RegisterStandardProjectItemClasses();
        // Clears a project class that an earlier test may have set.
        SetProjectClass(nullptr);
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        SetConfirmBoxHook([this](const std::string& m, bool) {
            Questions.push_back(m);
            // Answer is read when the question comes, so a test can change it between two calls.
            return Answer;
        });
        Dir = User.Tmp.Path() + "/work";
        ForceDirs(Dir);
        SetMainForm(&Form);
    }
    void TearDown() override {
        // The project goes first, while the form, the box hooks and the registries it may use are
        // still in place.
        FreeActiveProject();
        SetMainForm(nullptr);
        SetErrorBoxHook(nullptr);
        SetConfirmBoxHook(nullptr);
        FreeProjectRegistries();
    }
    // Subfolders in the relative name are fine, as in "sub/b.js". The full path is returned, so
    // the call can stand directly inside OpenProjectFile.
    std::string Write(const std::string& rel, const std::string& text = "x") {
        std::string path = Dir + "/" + rel;
        TIsolatedUser::WriteFile(path, text);
        return path;
    }
    static std::string Read(const std::string& path) {
        std::string bytes;
        ReadFileBytes(path, bytes);
        return bytes;
    }
    // The JSON text in one canonical form (key order kept).
    static std::string Canon(const std::string& json) {
        IPtr<TJsonValue> v;
        std::string error;
        // A parse error becomes the returned text, so a failed comparison shows the reason.
        if (!JsonParseDocument(json, v, &error)) return "invalid: " + error;
        // Layout no longer matters after formatting, but order does: {"a":1,"b":2} and
        // {"b":2,"a":1} stay different.
        return v->Format(0, 2);
    }
    // The caller shares ownership: a test that keeps the pointer keeps the object alive even after
    // FreeActiveProject.
    std::shared_ptr<TCustomProject> Active() { return GetActiveCustomProject(); }
};

}  // namespace orvik
