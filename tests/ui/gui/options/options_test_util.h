// Shared set-up of the options dialog's tests: a user and a program folder of their own, and
// helpers that drive the modal dialogs.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

namespace orvik::test {

// Runs Act once a modal widget of type T is the active modal widget.
template <class T>
void WhenModalOf(std::function<void(T*)> act, int attempts = 400) {
    QTimer::singleShot(5, [act, attempts] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) return act(w);
        if (attempts > 0) WhenModalOf<T>(act, attempts - 1);
    });
}

// Answers the next message box with Button, recording its text.
inline void AnswerNextBox(QMessageBox::StandardButton button, std::vector<std::string>* texts) {
    WhenModalOf<QMessageBox>([button, texts](QMessageBox* box) {
        if (texts) texts->push_back(box->text().toStdString());
        if (QAbstractButton* b = box->button(button)) b->click();
        else if (!box->buttons().isEmpty()) box->buttons().first()->click();
    });
}

class OptionsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Program = User.Tmp.Path() + "/prog/";
        std::filesystem::create_directories(Program);
        SetProgramFolder(Program);
        ResetUserDataFolderCache();
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
    }
    void TearDown() override {
        SetErrorBoxHook(nullptr);
        SetProgramFolder("");
    }
    std::string UserIni() const { return GetUserIniFileName(); }
    std::string Read(const std::string& file, const std::string& section, const std::string& key) {
        TIniFileUTF8 ini(file, false, false);
        return ini.ReadString(section, key, "<none>");
    }

    TIsolatedUser User;
    TScopedTestUser Scoped;
    std::string Program;
    std::vector<std::string> Errors;
};

}  // namespace orvik::test
