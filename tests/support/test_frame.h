// A document frame for the tests: keeps its file's bytes as its text and records its calls.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "documents/frames/child_frame.h"
#include "documents/frames/document_temp_files.h"

namespace orvik::test {

// Stands in for a real document frame: the overrides append a name to Calls in the order they run,
// so a test can check both what was called and when. Loading fills Text from the file, and a save
// goes through DoSaveToFile into WriteTextToFile, unless one of the two failure flags stops it
// first.
class TTestFrame : public TCustomChildFrame {
public:
    static const TChildFrameClass& Class() {
        static const TChildFrameClass cls{
            "TTestFrame",
            [](const std::string&, IPtr<IInterface>& data) {
                data = nullptr;
                return QueryReloadAnswer();
            },
            [](const std::string& fileName) -> TCustomChildFrame* { return CreateChildOf<TTestFrame>(fileName); },
            &TCustomChildFrame::ChildFrameClass()};
        return cls;
    }
    const TChildFrameClass& FrameClass() const override { return Class(); }
    // One answer shared by all frames of this class, returned by reference so a test can assign
    // it; a changed value stays until it is set back.
    static bool& QueryReloadAnswer() {
        static bool answer = true;
        return answer;
    }

    std::string Text;
    std::vector<std::string> Calls;
    bool ThrowOnSave = false;
    bool FailSave = false;
    // The global changed-on-disk suspension as the save saw it.
    int IgnoreCountDuringSave = -1;

    void FileNameChanged(const std::string& oldFileName) override { Calls.push_back("FileNameChanged:" + oldFileName); }
    // Replaces the old Text entirely; a file that cannot be opened leaves it empty without an
    // exception.
    void DoLoadFromFile(const std::string& fileName, const std::string&, const IPtr<IInterface>&) override {
        Calls.push_back("Load");
        std::ifstream f(fileName, std::ios::binary);
        Text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    bool WriteTextToFile(const std::string& fileName, std::string& text) override {
        Calls.push_back("Write");
        std::ofstream(fileName, std::ios::binary) << Text;
        text = Text;
        return true;
    }
    bool DoSaveToFile(const std::string& fileName, bool) override {
        Calls.push_back("Save");
        // Taken before the failure flags are looked at, so a failing save records it too.
        IgnoreCountDuringSave = IgnoreDiskChangesCount();
        // Throwing wins when both flags are set. Either way Calls gets "Save" but no "Write", and
        // the file stays untouched.
        if (ThrowOnSave) throw std::runtime_error("save failed");
        if (FailSave) return false;
        std::string text;
        return WriteTextToFile(fileName, text);
    }
    void Initialize() override { Calls.push_back("Initialize"); }
    void Activated() override { Calls.push_back("Activated"); }
    void Deactivated() override { Calls.push_back("Deactivated"); }
    void FinishInit() override { Calls.push_back("FinishInit"); }
    void DoClose(TCloseAction& action) override {
        Calls.push_back("DoClose");
        TCustomChildFrame::DoClose(action);
    }
    // Edits the text as a user would.
    void Type(const std::string& s) {
        Text += s;
        SetChangedSinceBackup(true);
        SetModified(true);
    }
    // Compares whole entries: after FileNameChanged("a.txt"), Count("FileNameChanged") is 0 and
    // Count("FileNameChanged:a.txt") is 1.
    int Count(const std::string& call) const {
        int n = 0;
        for (auto& c : Calls) n += c == call;
        return n;
    }
};

}  // namespace orvik::test
