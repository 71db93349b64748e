// A shown editor bound to a popup whose owner fills the items of the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <memory>
#include <string>
#include <vector>

#include "editor/completion/completion_item_text.h"
#include "editor/completion/completion_list.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/gui/completion/completion_form.h"
#include "editor/gui/source_editor/source_editor.h"

namespace orvik::test {

// Input takes two routes: Type() sends a character straight to the editor, as when no list is
// open, while Key() and KeyChar() send key events to the popup's form.
class TCompletionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(Window.get());
        // The window owns the editor as its Qt parent, so Ed is a plain pointer and is never
        // deleted here.
        Ed = new TSourceEditor(Window.get());
        layout->addWidget(Ed);
        Window->resize(500, 300);
        Window->move(50, 50);
        Window->show();
        Window->activateWindow();
        Ed->setFocus();
        Process();
        Popup = std::make_unique<TqxCodeCompletion>();
        // A single match would otherwise be inserted at once, and the list would not open.
        Popup->AutoSelIfOneMatch = false;
        Popup->AddEditor(Ed);
        Popup->OnFillItems = [this](TqxCodeCompletion& sender, std::string& text, bool& show, int&, int&) {
            ++Fills;
            // The token is kept as the popup passed it, so tests can check what was asked for.
            FilledWith = text;
            sender.Items->Clear();
            for (const auto& s : Fill) sender.Items->AddItem(s);
            // Only ever switches the popup's flag on; setting SetShowWhenEmpty back to false does
            // not clear it.
            if (SetShowWhenEmpty) sender.ShowWhenEmpty = true;
        };
        Popup->OnCancel = [this](TqxCodeCompletion&) { ++Cancels; };
    }
    void TearDown() override {
        // The popup goes first, while the editor it is attached to still exists; the editor goes
        // with the window.
        Popup.reset();
        Window.reset();
    }

    static void Process() {
        // Handling one event may post others, so several passes are made.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    // Waits until Pred holds, running the event loop (window activation is delivered by it); the
    // limit is by the clock and generous, as a busy machine may take seconds.
    template <class P>
    static bool WaitFor(P pred) {
        return QTest::qWaitFor(pred, 30000);
    }
    // Text with the caret at "|".
    void SetText(const std::string& text) {
        // Only the first "|" is the marker, and its byte offset is the caret position: "ab|c"
        // gives "abc" and 2. Without a marker the caret goes to the end.
        const size_t caret = text.find('|');
        std::string t = text;
        if (caret != std::string::npos) t.erase(caret, 1);
        Ed->SetText(t);
        Ed->SetCaretPos(caret == std::string::npos ? int(t.size()) : int(caret));
    }
    std::string Text() const {
        std::string t = Ed->GetText();
        // The reverse of SetText, so a test can compare text and caret in one string.
        t.insert(size_t(Ed->CaretPos()), "|");
        return t;
    }
    void Type(const std::string& ch) { Ed->CommandProcessor(ecChar, ch); }
    bool Open() const { return Popup->Form().isVisible(); }
    std::vector<std::string> ShownNames() const {
        std::vector<std::string> names;
        for (const auto& e : Popup->ShownItems()) names.push_back(GetCompletionItemName(e.Text));
        return names;
    }
    void SetFill(std::initializer_list<const char*> names) {
        Fill.clear();
        for (const char* n : names) Fill.push_back(FormatCompletionItem(n, "", ""));
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(&Popup->Form(), Qt::Key(key), mods); }
    void KeyChar(char c) { QTest::keyClick(&Popup->Form(), c); }

    std::unique_ptr<QWidget> Window;
    TSourceEditor* Ed = nullptr;
    std::unique_ptr<TqxCodeCompletion> Popup;
    std::vector<std::string> Fill;
    bool SetShowWhenEmpty = false;
    int Fills = 0;
    int Cancels = 0;
    std::string FilledWith;
};

}  // namespace orvik::test
