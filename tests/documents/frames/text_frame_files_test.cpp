// The text frame's file: encodings with their names in the status bar and byte-identical saves,
// the stored and the given encoding, line breaks and the saved text, reloads as one undo step,
// the per-file state in "FilesInfo.ini", saving under another name and file types found in the
// saved text, refused writes, unreadable files and code pages that cannot hold a character; a
// 100 MB script edited at its end, saved and reopened.
#include "documents/support/text_frame_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "codemodel/files/parsed_file.h"
#include "documents/text/file_state.h"
#include "editor/settings/highlighter_colors.h"
#include "foundation/settings/ini_files.h"
#include "foundation/files/atomic_file_testing.h"

using namespace orvik;
using namespace orvik::test;
using Sci = QsciScintillaBase;

namespace {

void SetIni(const std::string& section, const std::string& key, const std::string& value) {
    GetCachedIniFile(GetFilesInfoFileName())->WriteString(section, key, value);
}
std::string GetIni(const std::string& section, const std::string& key) {
    return GetCachedIniFile(GetFilesInfoFileName())->ReadString(section, key, "<none>");
}

}  // namespace

TEST_F(TextFrameTest, EncodingsShowTheirNamesAndSaveBackByteIdentical) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* encoding;
        std::string text;  // as the editor holds it
    } cases[] = {
        {"plain.txt", "caf\xC3\xA9\nend", "utf8", "caf\xC3\xA9\nend"},
        {"mark.txt", "\xEF\xBB\xBF" "caf\xC3\xA9\r\nend\r\n", "utf8bom", "caf\xC3\xA9\r\nend\r\n"},
        {"le.txt", std::string("\xFF\xFE" "a\0\xE9\0\n\0b\0", 10), "ucs2le", "a\xC3\xA9\nb"},
        {"be.txt", std::string("\xFE\xFF\0a\0\xE9\0\r\0\n", 10), "ucs2be", "a\xC3\xA9\r\n"},
        {"page.txt", "caf\xE9 \x80", "cp1252", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"nul.txt", std::string("a\0b\xFF\xFE" "c\n", 7), "utf8", std::string("a\0b\xFF\xFE" "c\n", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        // A "utf8" document keeps NUL bytes and bytes that are no UTF-8 as they are.
        if (std::string(c.name) == "nul.txt") SetIni(path, "Encoding", "utf8");
        TfmeChild* f = Form->Open(path);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Encoding(), c.encoding);
        EXPECT_EQ(Panel(f, spEncoding), c.encoding);
        EXPECT_EQ(f->Editor()->GetText(), c.text);
        EXPECT_FALSE(f->GetModified());
        const std::string last = c.text.empty() ? "" : c.text.substr(c.text.size() - 1);
        f->Editor()->InsertFinalNewline = last == "\n" || last == "\r";
        f->Editor()->TrimTrailingWhitespace = false;
        ASSERT_TRUE(f->SaveToFile(path, true));
        EXPECT_EQ(Read(path), c.bytes);
        Form->Close(f);
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(TextFrameTest, StoredEncodingWinsOverTheMarkAndAGivenOneOverBoth) {
    const std::string path = Write("m.txt", "\xEF\xBB\xBF" "x");
    SetIni(path, "Encoding", "cp1252");
    TfmeChild* f = Form->Open(path);
    EXPECT_EQ(f->Encoding(), "cp1252");
    EXPECT_EQ(f->Editor()->GetText(), "\xC3\xAF\xC2\xBB\xC2\xBF" "x");
    Form->Close(f);

    // A given encoding wins over "FilesInfo.ini" and over the document's EditorConfig charset.
    TfmeChild* g = Form->Open(path, "utf8bom");
    EXPECT_EQ(g->Encoding(), "utf8bom");
    EXPECT_EQ(g->Editor()->GetText(), "x");
    g->EditorConfigFlags |= 0x04;
    g->Editor()->Encoding = "ucs2le";
    g->LoadFromFile(path, "utf8bom", nullptr);
    EXPECT_EQ(g->Encoding(), "utf8bom");
    g->LoadFromFile(path, "", nullptr);
    EXPECT_EQ(g->Encoding(), "ucs2le");
    Form->Close(g);

    // A missing file is an empty "utf8" document.
    TfmeChild* h = Form->Open(Path("missing.txt"));
    EXPECT_EQ(h->Encoding(), "utf8");
    EXPECT_EQ(h->Editor()->GetText(), "");
    EXPECT_FALSE(h->ReadOnly());
    EXPECT_TRUE(Errors.empty());
}

TEST_F(TextFrameTest, LineBreaksAndTheSavedText) {
    // A first break CR gives "Mac"; CR LF saves as CR LF.
    const std::string mac = Write("mac.txt", "a\rb\r");
    TfmeChild* f = Form->Open(mac);
    EXPECT_EQ(Panel(f, spLineBreaks), "Mac");
    EXPECT_EQ(f->Editor()->GetLineBreakStyle(), TSynLineBreakStyle::CR);
    Form->Close(f);

    const std::string win = Write("win.txt", "a  \r\nb\t\r\n");
    f = Form->Open(win);
    EXPECT_EQ(Panel(f, spLineBreaks), "Win");
    f->Editor()->InsertFinalNewline = true;
    f->Editor()->TrimTrailingWhitespace = false;
    ASSERT_TRUE(f->SaveToFile(win, true));
    EXPECT_EQ(Read(win), "a  \r\nb\t\r\n");  // trailing blanks stay without trim
    f->Editor()->TrimTrailingWhitespace = true;
    ASSERT_TRUE(f->SaveToFile(win, true));
    EXPECT_EQ(Read(win), "a\r\nb\r\n");
    f->Editor()->InsertFinalNewline = false;
    ASSERT_TRUE(f->SaveToFile(win, true));
    EXPECT_EQ(Read(win), "a\r\nb");
    Form->Close(f);

    // No break keeps the editor's style.
    const std::string none = Write("none.txt", "abc");
    f = Form->Open(none);
    EXPECT_EQ(Panel(f, spLineBreaks), "Unix");
    f->Editor()->SetLineBreakStyle(TSynLineBreakStyle::CRLF);
    f->LoadFromFile(none, "", nullptr);
    EXPECT_EQ(Panel(f, spLineBreaks), "Win");
    Form->Close(f);

    // "a\n" saves as "a\n" with the final break on and as "a" with it off.
    const std::string a = Write("a.txt", "a\n");
    f = Form->Open(a);
    f->Editor()->InsertFinalNewline = true;
    std::string text;
    ASSERT_TRUE(f->WriteTextToFile(Path("a2.txt"), text));
    EXPECT_EQ(text, "a\n");
    f->Editor()->InsertFinalNewline = false;
    ASSERT_TRUE(f->WriteTextToFile(Path("a2.txt"), text));
    EXPECT_EQ(Read(Path("a2.txt")), "a");
    Form->Close(f);
}

TEST_F(TextFrameTest, AnUntitledDocumentTakesTheEditorsIndentation) {
    TfmeChild* f = Form->Open("Untitled1.js");
    ASSERT_TRUE(f->Untitled());
    f->Editor()->SetUseTabs(true);
    f->Editor()->SetIndentSize(4);
    TIsolatedUser::WriteFile(f->GetFileName(), "if (a) {\n        b();\n}\n");
    f->LoadFromFile(f->GetFileName(), "", nullptr);
    EXPECT_EQ(f->Editor()->GetLineText(1), "\t\tb();");
    f->Editor()->SetUseTabs(false);
    TIsolatedUser::WriteFile(f->GetFileName(), "x\n\ty\n");
    f->Editor()->SetText("");
    f->LoadFromFile(f->GetFileName(), "", nullptr);
    EXPECT_EQ(f->Editor()->GetLineText(1), "    y");
}

TEST_F(TextFrameTest, AReloadIsOneUndoStepAndReadsOnlyTheFoldsAgain) {
    std::string js = "function a() {\n  return 1;\n}\nfunction b() {\n  return 2;\n}\nvar c = 3;\n";
    const std::string path = Write("r.js", js);
    SetIni(path, "TopLine", "1");
    SetIni(path, "X", "3");
    SetIni(path, "Y", "2");
    SetIni(path, "Args", "--first");
    SetIni(path, "FoldInfo", "\"1\"");
    TfmeChild* f = Form->Open(path);
    EXPECT_EQ(f->RunArgs, "--first");
    EXPECT_EQ(f->CaretPoint(), (TPoint{3, 2}));
    EXPECT_EQ(f->Editor()->GetFoldState(), std::vector<int>{1});

    // The file changes on disk; its state in the ini too.
    TIsolatedUser::WriteFile(path, "function a() {\n  return 10;\n}\nfunction b() {\n  return 20;\n}\n");
    SetIni(path, "Args", "--second");
    SetIni(path, "Y", "5");
    SetIni(path, "FoldInfo", "\"4\"");
    f->Editor()->SetFoldState({});
    Sci(f, Sci::SCI_FOLDALL, Sci::SC_FOLDACTION_EXPAND);
    f->LoadFromFile(path, "", nullptr);
    EXPECT_EQ(f->Editor()->GetText(), "function a() {\n  return 10;\n}\nfunction b() {\n  return 20;\n}\n");
    EXPECT_EQ(f->RunArgs, "--first");
    EXPECT_EQ(f->CaretPoint().Y, 2);
    EXPECT_EQ(f->Editor()->GetFoldState(), std::vector<int>{4});
    EXPECT_FALSE(f->GetModified());
    f->Undo();
    EXPECT_EQ(f->Editor()->GetText(), js);
    EXPECT_FALSE(Sci(f, Sci::SCI_CANUNDO));
}

TEST_F(TextFrameTest, PerFileStateIsRestoredClampedAndWrittenOnClose) {
    std::string text;
    for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + " with some text\n";
    const std::string path = Write("s.txt", text);
    // "Y" missing falls back to "TopLine".
    SetIni(path, "TopLine", "50");
    SetIni(path, "X", "6");
    SetIni(path, "L", "3");
    TfmeChild* f = Form->Open(path);
    EXPECT_EQ(f->CaretPoint(), (TPoint{6, 50}));
    EXPECT_EQ(Sci(f, Sci::SCI_GETFIRSTVISIBLELINE), 49);
    EXPECT_GT(Sci(f, Sci::SCI_GETXOFFSET), 0);
    Form->Close(f);

    // Values past the text are clamped.
    SetIni(path, "Y", "5000");
    SetIni(path, "X", "900");
    f = Form->Open(path);
    EXPECT_EQ(f->CaretPoint().Y, 201);
    EXPECT_EQ(f->CaretPoint().X, 1);
    // Closing writes the state: no "Args" and no "FoldInfo" when empty, "DT" as a day count,
    // "ObjInspLayout" only when changed.
    f->RunArgs.clear();
    SetIni(path, "Args", "old");
    SetIni(path, "FoldInfo", "\"3\"");
    SetIni(path, "ObjInspLayout", "kept");
    Sci(f, Sci::SCI_GOTOPOS, Sci(f, Sci::SCI_POSITIONFROMLINE, 9) + 4);
    Form->Close(f);
    EXPECT_EQ(GetIni(path, "Args"), "<none>");
    EXPECT_EQ(GetIni(path, "FoldInfo"), "<none>");
    EXPECT_EQ(GetIni(path, "ObjInspLayout"), "kept");
    EXPECT_EQ(GetIni(path, "Y"), "10");
    EXPECT_EQ(GetIni(path, "X"), "5");
    const double dt = std::stod(GetIni(path, "DT"));
    EXPECT_NEAR(dt, NowAsDayCount(), 0.01);
    EXPECT_GT(dt, 45000.0);

    f = Form->Open(path);
    f->ObjInspLayoutChanged = true;
    f->ObjInspLayout.clear();
    f->RunArgs = "--go";
    Form->Close(f);
    EXPECT_EQ(GetIni(path, "ObjInspLayout"), "<none>");
    EXPECT_EQ(GetIni(path, "Args"), "--go");
}

TEST_F(TextFrameTest, GlobalBookmarksOfTheFileLandOnTheirLines) {
    const std::string path = Write("b.txt", "one\ntwo\nthree\nfour\n");
    std::map<int, std::tuple<std::string, int, int>> marks = {{2, {path, 3, 3}}, {7, {Path("other.txt"), 1, 1}},
                                                               {9, {path, 1, 4}}};
    std::vector<int> renamed;
    TextFrameHooks().GetGlobalBookmark = [&](int slot, std::string& file, int& x, int& y) {
        auto it = marks.find(slot);
        if (it == marks.end()) return false;
        std::tie(file, x, y) = it->second;
        return true;
    };
    TextFrameHooks().SetGlobalBookmarkFile = [&](int slot, const std::string&) { renamed.push_back(slot); };
    TfmeChild* f = Form->Open(path);
    int line = 0, x = 0;
    ASSERT_TRUE(f->Editor()->GetBookmark(2, line, x));
    EXPECT_EQ(line, 2);
    EXPECT_EQ(x, 3);
    ASSERT_TRUE(f->Editor()->GetBookmark(9, line, x));
    EXPECT_EQ(line, 3);
    EXPECT_FALSE(f->Editor()->GetBookmark(7, line, x));
    EXPECT_EQ(renamed, (std::vector<int>{2, 9}));
}

TEST_F(TextFrameTest, SavingUnderAnotherNameAndFileTypesFromTheSavedText) {
    const std::string path = Write("script", "print(1)\n");
    TfmeChild* f = Form->Open(path);
    EXPECT_EQ(f->GetFileType(), 0);
    // Under another name nothing is detected.
    Sci(f, Sci::SCI_GOTOPOS, 0);
    Type(f, "#!/usr/bin/env python\n");
    ASSERT_TRUE(f->SaveToFile(Path("copy"), true));
    EXPECT_EQ(f->GetFileType(), 0);
    // Its own file: the first line says what it is.
    ASSERT_TRUE(f->SaveToFile(path, true));
    EXPECT_NE(f->GetFileType(), 0);
    Form->Close(f);

    const std::string xml = Write("data", "x");
    f = Form->Open(xml);
    Sci(f, Sci::SCI_SELECTALL);
    Type(f, "<?xml version=\"1.0\"?>\n<a/>\n");
    ASSERT_TRUE(f->SaveToFile(xml, true));
    EXPECT_NE(f->GetFileType(), 0);
}

TEST_F(TextFrameTest, UndoAfterSaveOffLeavesNothingToUndo) {
    const std::string path = Write("u.txt", "abc");
    TfmeChild* f = Form->Open(path);
    Type(f, "x");
    EXPECT_TRUE(f->GetModified());
    EXPECT_TRUE(f->CanUndo());
    EditorSharedValues().UndoAfterSave = false;
    ASSERT_TRUE(f->SaveToFile(path, true));
    EditorSharedValues().UndoAfterSave = true;
    EXPECT_FALSE(f->GetModified());
    EXPECT_FALSE(f->CanUndo());
    Type(f, "y");
    ASSERT_TRUE(f->SaveToFile(path, true));
    EXPECT_TRUE(f->CanUndo());
}

TEST_F(TextFrameTest, ARefusedWriteGivesFalseAndTheMessageAndLeavesTheFile) {
    const std::string path = Write("w.txt", "old");
    TfmeChild* f = Form->Open(path);
    Type(f, "new ");
    GetAtomicFileHooks().CanOpenForWrite = [path](const std::string& name) { return name != path; };
    EXPECT_FALSE(f->SaveToFile(path, true));
    ASSERT_FALSE(Errors.empty());
    EXPECT_NE(Errors.back().find("write access denied"), std::string::npos);
    EXPECT_EQ(Read(path), "old");
    EXPECT_TRUE(f->GetModified());
}

TEST_F(TextFrameTest, AnUnreadableFileOpensEmptyReadOnlyAndIsNeverWritten) {
    const std::string path = Write("secret.txt", "precious");
    GetAtomicFileHooks().CanRead = [path](const std::string& name) { return name != path; };
    TfmeChild* f = Form->Open(path);
    GetAtomicFileHooks().CanRead = nullptr;
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("Cannot read file"), std::string::npos);
    EXPECT_TRUE(f->LoadFailed());
    EXPECT_TRUE(f->ReadOnly());
    EXPECT_TRUE(f->Editor()->isReadOnly());
    EXPECT_FALSE(f->GetModified());
    EXPECT_EQ(Panel(f, spReadOnly), "ReadOnly");
    EXPECT_EQ(Read(path), "precious");
    // Two clicks on the read-only panel leave it read-only and the file's mode as it was.
    struct stat before {}, after {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    for (int click = 0; click < 2; ++click) {
        f->StatusBar1MouseDown(spReadOnly, Qt::LeftButton, QPoint());
        EXPECT_TRUE(f->ReadOnly()) << click;
        EXPECT_TRUE(f->Editor()->isReadOnly()) << click;
    }
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_NE(Errors.back().find("read-only"), std::string::npos) << Errors.back();
    // A save over the unread file is refused, whatever the editor holds.
    f->Editor()->setReadOnly(false);
    Type(f, "typed");
    EXPECT_FALSE(f->SaveToFile(path, true));
    EXPECT_EQ(Read(path), "precious");
    EXPECT_NE(Errors.back().find("not saved over the file"), std::string::npos) << Errors.back();
    // Under another name it saves.
    EXPECT_TRUE(f->SaveToFile(path + ".copy", false));
}

TEST_F(TextFrameTest, ACodePageThatCannotHoldATypedCharacterRefusesTheSave) {
    const std::string path = Write("w1252.txt", "caf\xE9\nline\n");
    SetIni(path, "Encoding", "cp1252");
    TfmeChild* f = Form->Open(path);
    EXPECT_EQ(f->Encoding(), "cp1252");
    Sci(f, Sci::SCI_GOTOPOS, Sci(f, Sci::SCI_POSITIONFROMLINE, 1) + 2);
    Type(f, "\xE6\x97\xA5");
    EXPECT_FALSE(f->SaveToFile(path, true));
    ASSERT_FALSE(Errors.empty());
    EXPECT_NE(Errors.back().find("cp1252"), std::string::npos);
    EXPECT_NE(Errors.back().find("line 2, column 3"), std::string::npos);
    EXPECT_EQ(Read(path), "caf\xE9\nline\n");
    EXPECT_TRUE(f->GetModified());
}

TEST_F(TextFrameTest, ConvertingTheFilesLineEndsRewritesOnlyTheBreaks) {
    const std::string path = Write("c.txt", "a\nb\nc");
    TfmeChild* f = Form->Open(path);
    f->ChangeLineBreakStyle(1, true);
    EXPECT_EQ(Read(path), "a\r\nb\r\nc");
    EXPECT_EQ(Panel(f, spLineBreaks), "Win");
    EXPECT_FALSE(f->GetModified());
    // No rewrite without a read.
    GetAtomicFileHooks().CanRead = [path](const std::string& name) { return name != path; };
    f->ChangeLineBreakStyle(0, true);
    EXPECT_EQ(Read(path), "a\r\nb\r\nc");
}

namespace {

// What the editor shows at the end of a document: the style of each of its last bytes and the
// fold level of each of its last lines, once the whole text is coloured.
struct TTailLook {
    std::vector<long> Styles;
    std::vector<long> Folds;
    bool operator==(const TTailLook&) const = default;
};

TTailLook ColouredTail(TfmeChild* f) {
    auto sci = [f](unsigned msg, unsigned long w = 0) { return f->Editor()->Sci(msg, w, 0); };
    const long length = sci(Sci::SCI_GETLENGTH);
    for (int i = 0; i < 60000 && sci(Sci::SCI_GETENDSTYLED) < length; ++i) TTestMainForm::Idle();
    TTailLook look;
    for (long p = std::max(0L, length - 3000); p < length; ++p) look.Styles.push_back(sci(Sci::SCI_GETSTYLEAT, p));
    const long lines = sci(Sci::SCI_GETLINECOUNT);
    for (long l = std::max(0L, lines - 120); l < lines; ++l) look.Folds.push_back(sci(Sci::SCI_GETFOLDLEVEL, l));
    return look;
}

}  // namespace

TEST_F(TextFrameTest, A100MBScriptEditedAtItsEndSavesAndReopensWithTheSameBytesAndColours) {
    // Comments, strings, template strings, regular expressions and nested blocks, so that the end's
    // colours and folds depend on the lexer's state carried from the start of the text.
    const std::string block =
        "// line comment\n"
        "function f(a, b) {\n"
        "    var s = \"str\\\"ing\" + 'x' + `tpl ${a + `in ${b}`}`;\n"
        "    if (a > b) { return /re+g[/]ex/g.test(s); }\n"
        "    /* block\n"
        "       comment */\n"
        "    return a * 0x1F;\n"
        "}\n";
    std::string text;
    text.reserve(100u * 1024 * 1024 + block.size());
    while (text.size() < 100u * 1024 * 1024) text += block;
    const std::string path = Write("large.js", text);

    TfmeChild* f = Form->Open(path);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(Sci(f, Sci::SCI_GETLENGTH), long(text.size()));
    // The edit at the end opens a template string over a line break and a block, as typing does.
    const std::string tail = "var z = `end ${1}\nnext`; /* tail */\nfunction g() {\n    return 'done';\n}\n";
    Sci(f, Sci::SCI_DOCUMENTEND);
    Type(f, tail);
    const TTailLook edited = ColouredTail(f);
    ASSERT_EQ(Sci(f, Sci::SCI_GETENDSTYLED), Sci(f, Sci::SCI_GETLENGTH)) << "the text was not coloured to its end";
    ASSERT_TRUE(f->SaveToFile(path, true));
    Form->Close(f);
    text += tail;
    EXPECT_TRUE(Read(path) == text) << "the saved bytes differ from the edited text";

    TfmeChild* again = Form->Open(path);
    ASSERT_NE(again, nullptr);
    const TTailLook reopened = ColouredTail(again);
    ASSERT_EQ(Sci(again, Sci::SCI_GETENDSTYLED), Sci(again, Sci::SCI_GETLENGTH));
    EXPECT_EQ(Sci(again, Sci::SCI_GETLENGTH), long(text.size()));
    EXPECT_TRUE(reopened == edited) << "the end's colours or folds differ from the edited document's";
    // The end's colours are not all one style: the lexer's state reached it.
    EXPECT_GT(std::set<long>(reopened.Styles.begin(), reopened.Styles.end()).size(), 3u);
}
