/*
 * Checks the ini file class, from parsing and typed values to saving, and the cache that shares
 * one such object per file name. TIniFileUTF8 loads the text once, works on its lines in memory
 * and writes them back on UpdateFile, at the end of an update bracket or when it is destroyed. The
 * short routines such as IniWriteString change the cached object, and the disk sees the change at
 * a sweep or when the object leaves the cache. Hooks make reading or writing fail on purpose.
 * Several tests run threads against the sweep to prove that no lock is held while something else
 * is waited for.
 */
#include "foundation/settings/ini_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/files/atomic_file.h"
#include "foundation/lists/string_lists.h"
#include "foundation/threads/thread.h"
#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"
#include "support/test_util.h"
#include "foundation/files/atomic_file_testing.h"

using namespace orvik;

namespace {

// Binary mode keeps CR and LF as they are, since many tests compare bytes. A missing file reads as
// an empty text here, so whether a file exists has to be asked separately.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// Clears the test hooks and the cache after each test, so no test sees another's state.
class IniTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The hooks go before the cache does: ending the cache may write files, and that must not
        // meet a refusing hook, or a lambda whose captured locals vanished with the test body.
        GetAtomicFileHooks() = AtomicFileHooks{};
        SetErrorBoxHook(nullptr);
        // Ends the cache and its timer, so no timer thread outlives the test.
        FinalizeIniCache();
    }
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    // Destroyed after TearDown, so files written at the end of the cache still have their folder.
    TempDir Dir;
};

struct TReadCase {
    const char* Text;
    const char* Section;
    const char* Ident;
    // "<default>" here means that the key is not found, as opposed to found with an empty value.
    const char* Expected;
};

TEST_F(IniTest, TextRules) {
    const TReadCase cases[] = {
        {"[Sec]\nKey=Value\n", "sec", "KEY", "Value"},           // sections and idents ignore case
        {"[ÄÖÜ]\nÉté=1\n", "äöü", "été", "1"},                   // also beyond ASCII
        {"[S]\n  key  =  spaced value  \n", "S", "key", "spaced value"},
        {"[S]\nk=a=b\n", "S", "k", "a=b"},                       // split at the first "="
        {"[S]\nk=\"quoted\"\n", "S", "k", "quoted"},
        {"[S]\nk='single'\n", "S", "k", "single"},
        {"[S]\nk=\"mixed'\n", "S", "k", "\"mixed'"},             // two kinds of quote: kept
        {"[S]\nk=\"\n", "S", "k", "\""},                         // one character is no quoting
        {"[S]\nk=\"\"\n", "S", "k", ""},
        {"[S]\nk=\n", "S", "k", ""},
        {"[S]\n;k=comment\n", "S", "k", "<default>"},            // comments are no keys
        {"[S]\r\nk=crlf\r\n", "S", "k", "crlf"},
        {"[ Spaced ]\nk=v", "Spaced", "k", "v"},                 // no final line break
        {"[S]\nk=first\nK=second\n", "S", "k", "first"},
        {"[A]\nk=1\n[S]\nother=1\n", "S", "k", "<default>"},
        {"k=before any section\n[S]\n", "S", "k", "<default>"},
        {"", "S", "k", "<default>"},
    };
    for (const auto& c : cases) {
        std::string path = File("rules.ini");
        WriteAll(path, c.Text);
        // Each case overwrites the same file and loads it afresh. The objects are only read, so
        // none of them writes its old text back over the next case.
        TIniFileUTF8 ini(path);
        EXPECT_EQ(ini.ReadString(c.Section, c.Ident, "<default>"), c.Expected) << "text: " << c.Text;
    }
}

TEST_F(IniTest, CommentsAndUnknownLinesStayInPlace) {
    std::string path = File("keep.ini");
    WriteAll(path, "; head\nloose=1\n[A]\n; about k\nk=1\nnot a key\n\n\n[B]\nx=\"q\"\n");
    {
        TIniFileUTF8 ini(path);
        ini.WriteString("a", "new", "v");
        ini.UpdateFile();
    }
    // The new key goes behind the last line of [A] that is not blank, "not a key", and one of the
    // two blank lines before [B] is dropped. The section is found as "a" but keeps its spelling
    // [A], and x keeps its quotes on disk although a reader would not see them.
    EXPECT_EQ(ReadAll(path), "; head\nloose=1\n[A]\n; about k\nk=1\nnot a key\nnew=v\n\n[B]\nx=\"q\"\n");
}

TEST_F(IniTest, FileKeepsItsLineBreaks) {
    std::string path = File("crlf.ini");
    WriteAll(path, "[A]\r\nk=1\r\n");
    {
        TIniFileUTF8 ini(path);
        // The file uses CR LF, so the added line has to end the same way or the file would mix
        // both kinds.
        ini.WriteInteger("A", "n", 2);
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadAll(path), "[A]\r\nk=1\r\nn=2\r\n");
}

TEST_F(IniTest, LineFeedEscaping) {
    std::string path = File("esc.ini");
    WriteAll(path, "[A]\nk=one\\\ntwo\n");
    // Without escaping the backslash is part of the value, and "two" is a line of its own that is
    // no key. With escaping the same bytes are one value holding a line feed, and GetText turns it
    // back into a backslash and a line break.
    TIniFileUTF8 plain(path);
    EXPECT_EQ(plain.ReadString("A", "k", ""), "one\\");
    TIniFileUTF8 escaped(path, true);
    EXPECT_EQ(escaped.ReadString("A", "k", ""), "one\ntwo");
    EXPECT_EQ(escaped.GetText(), "[A]\nk=one\\\ntwo\n");
}

TEST_F(IniTest, TypedValues) {
    std::string path = File("typed.ini");
    WriteAll(path, "[T]\nhex=$1F\nhex2=0x10\nneg=-5\nbad=12x\nbig=99999999999\nyes=true\nno=0\nf=1.5\nfbad=1,5\n");
    TIniFileUTF8 ini(path);
    // Both "$" and "0x" announce a hexadecimal number: $1F is 1 * 16 + 15 = 31, and 0x10 is 16.
    EXPECT_EQ(ini.ReadInteger("T", "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("T", "hex2", 0), 16);
    EXPECT_EQ(ini.ReadInteger("T", "neg", 0), -5);
    // A text has to convert as a whole: "12x" is not read as 12 but gives the caller's default.
    EXPECT_EQ(ini.ReadInteger("T", "bad", 7), 7);
    // 99999999999 lies beyond the 32-bit limit of 2147483647, so the narrow reader gives its
    // default and does not cut the number down; the 64-bit reader returns it.
    EXPECT_EQ(ini.ReadInteger("T", "big", 7), 7);
    EXPECT_EQ(ini.ReadInt64("T", "big", 7), 99999999999LL);
    EXPECT_TRUE(ini.ReadBool("T", "yes", false));
    EXPECT_FALSE(ini.ReadBool("T", "no", true));
    EXPECT_TRUE(ini.ReadBool("T", "missing", true));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("T", "f", 0), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("T", "fbad", 2.5), 2.5);

    ini.WriteBool("T", "b", true);
    EXPECT_EQ(ini.ReadString("T", "b", ""), "1");
    ini.WriteFloat("T", "pi", 3.14159265358979);
    EXPECT_EQ(ini.ReadString("T", "pi", ""), "3.14159265358979");
    // The whole part counts days and the fraction is the time of day: 0.75 * 24 hours is 18:00.
    // WriteDate therefore keeps 45000 and WriteTime keeps 0.75.
    const TIniDateTime stamp = 45000.75;  // 2023-03-15 18:00:00
    ini.WriteDateTime("T", "when", stamp);
    EXPECT_EQ(ini.ReadString("T", "when", ""), "2023-03-15 18:00:00");
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("T", "when", 0), stamp);
    ini.WriteDate("T", "day", stamp);
    EXPECT_DOUBLE_EQ(ini.ReadDate("T", "day", 0), 45000.0);
    ini.WriteTime("T", "time", stamp);
    EXPECT_DOUBLE_EQ(ini.ReadTime("T", "time", 0), 0.75);
}

TEST_F(IniTest, WriteStringDef) {
    TIniFileUTF8 ini(File("def.ini"));
    ini.WriteString("S", "k", "old");
    // A value equal to its default is not stored, and a key that is already there is deleted;
    // leaving "old" in place would make the reader see that instead of the default.
    ini.WriteStringDef("S", "k", "Default", "default");  // equal without regard to case: removed
    EXPECT_FALSE(ini.ValueExists("S", "k"));

    ini.WriteStringDef("S", "k", "Default", "default", false, true);  // case-sensitive: differs
    EXPECT_EQ(ini.ReadString("S", "k", ""), "Default");
    EXPECT_EQ(ini.GetText(), "[S]\nk=Default\n");

    // The quotes keep the blanks at both ends, which a reader would otherwise trim.
    ini.WriteStringDef("S", "q", " padded ", "x", true);  // quoted only when asked
    EXPECT_EQ(ini.GetText(), "[S]\nk=Default\nq=\" padded \"\n");
    EXPECT_EQ(ini.ReadString("S", "q", ""), " padded ");

    ini.WriteBoolDef("S", "b", true, true);
    ini.WriteIntegerDef("S", "i", 3, 3);
    EXPECT_FALSE(ini.ValueExists("S", "b"));
    EXPECT_FALSE(ini.ValueExists("S", "i"));
    ini.WriteIntegerDef("S", "i", 4, 3);
    EXPECT_EQ(ini.ReadInteger("S", "i", 0), 4);
}

TEST_F(IniTest, SectionOperations) {
    TIniFileUTF8 ini(File("sections.ini"));
    ini.EnsureSection("Empty");
    EXPECT_TRUE(ini.SectionExists("empty"));
    EXPECT_FALSE(ini.ValueExists("Empty", "a"));
    EXPECT_EQ(ini.GetText(), "[Empty]\n");

    ini.WriteString("Src", "a", "1");
    ini.WriteString("Src", "b", "\"two\"");
    EXPECT_TRUE(ini.CopySection("src", "Dst"));
    EXPECT_EQ(ini.ReadString("Dst", "a", ""), "1");
    // The quotes were stored with the value in Src; they come off when it is read.
    EXPECT_EQ(ini.ReadString("Dst", "b", ""), "two");

    // The result tells that the source is missing, yet the target section is made all the same.
    EXPECT_FALSE(ini.CopySection("Missing", "Made"));
    EXPECT_TRUE(ini.SectionExists("Made"));

    EXPECT_TRUE(ini.MoveSection("Dst", "Moved"));
    // A move removes the source section, whereas ClearSection below empties a section and keeps
    // its header.
    EXPECT_FALSE(ini.SectionExists("Dst"));
    EXPECT_EQ(ini.ReadString("Moved", "a", ""), "1");
    // Moving a section onto itself keeps it.
    EXPECT_TRUE(ini.MoveSection("Moved", "MOVED"));
    EXPECT_EQ(ini.ReadString("Moved", "a", ""), "1");

    ini.ClearSection("Src");
    EXPECT_TRUE(ini.SectionExists("Src"));
    EXPECT_TRUE(ini.SectionIdents("Src").empty());

    // Sections are listed in the order they were made. Dst is gone, and Moved stands behind Made
    // because it was made later.
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Empty", "Src", "Made", "Moved"}));
    ini.EraseAllSections();
    EXPECT_TRUE(ini.SectionNames().empty());
}

TEST_F(IniTest, ListReadersAndWriteSectionValues) {
    std::string path = File("lists.ini");
    WriteAll(path, "[A]\n; note\nx=1\ny=\"2\"\nloose\n[B]\n");
    TIniFileUTF8 ini(path);
    IPtr<IFPStringListUTF8> list = NewStringListUTF8();
    // The readers empty the list before they fill it, so this entry must not show up in the
    // result.
    list->Add("stale");
    ini.ReadSections(list.get());
    EXPECT_EQ(list->GetCommaText(), "A,B");
    ini.ReadSection("a", list.get());
    EXPECT_EQ(list->GetCommaText(), "x,y");
    ini.ReadSectionRaw("A", list.get());
    // The raw reader skips comments but keeps quotes and lines that are no keys. ReadSectionValues
    // below keeps just the keys and takes the quotes off.
    EXPECT_EQ(list->GetTextStr(), "x=1\ny=\"2\"\nloose\n");
    EXPECT_EQ(ini.ReadSectionValues("A")->GetTextStr(), "x=1\ny=2\n");

    IPtr<IFPStringListUTF8> values = NewStringListUTF8();
    // Lines without a value or without "=" are passed over, and blanks around name and value are
    // trimmed, so two of the four lines remain.
    for (const char* line : {"n1=v1", "empty=", "no equals", " n2 = v2 "}) values->Add(line);
    ini.WriteSectionValues("B", values.get(), false);
    EXPECT_EQ(ini.SectionIdents("B"), (std::vector<std::string>{"n1", "n2"}));
    EXPECT_EQ(ini.ReadString("B", "n2", ""), "v2");
    // With true the section is emptied first, so x and y are gone and only the two listed keys
    // remain.
    ini.WriteSectionValues("A", values.get(), true);
    EXPECT_EQ(ini.SectionIdents("A"), (std::vector<std::string>{"n1", "n2"}));
}

// ---- writing ----

TEST_F(IniTest, UpdateBracketHoldsWrites) {
    std::string path = File("bracket.ini");
    TIniFileUTF8 ini(path);
    ini.BeginUpdate();
    ini.BeginUpdate();
    ini.WriteString("S", "k", "v");
    // Brackets nest, and while one is open UpdateFile writes nothing. The first EndUpdate closes
    // just the inner one; the second writes the file.
    ini.UpdateFile();
    ini.EndUpdate();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(ini.Dirty());
    ini.EndUpdate();
    EXPECT_EQ(ReadAll(path), "[S]\nk=v\n");
    EXPECT_FALSE(ini.Dirty());

    // The outermost EndUpdate writes even when nothing changed.
    WriteAll(path, "changed outside\n");
    ini.BeginUpdate();
    ini.EndUpdate();
    // The object writes the text it holds without looking at the disk again, so a change made by
    // someone else in between is lost.
    EXPECT_EQ(ReadAll(path), "[S]\nk=v\n");
}

TEST_F(IniTest, WriteCreatesMissingFolderAndDestructorWritesDirtyFile) {
    std::string path = File("sub/dir/new.ini");
    {
        TIniFileUTF8 ini(path);
        // The folder sub/dir does not exist yet, and no UpdateFile follows: the write happens at
        // the end of the scope.
        ini.WriteString("S", "k", "v");
    }
    EXPECT_EQ(ReadAll(path), "[S]\nk=v\n");
}

TEST_F(IniTest, FailedWriteStaysDirtyAndIsRetried) {
    std::string path = File("retry.ini");
    WriteAll(path, "[S]\nk=old\n");
    bool refuse = true;
    // The lambda refers to the variable, so changing it later lets the next write through without
    // setting a new hook.
    GetAtomicFileHooks().CanOpenForWrite = [&](const std::string&) { return !refuse; };
    TIniFileUTF8 ini(path);
    ini.WriteString("S", "k", "new");
    ini.UpdateFile();
    EXPECT_TRUE(ini.Dirty());
    EXPECT_FALSE(ini.LastWriteError().empty());
    // A refused write leaves the old file whole, and the new value lives on in memory until a
    // later UpdateFile succeeds.
    EXPECT_EQ(ReadAll(path), "[S]\nk=old\n");

    refuse = false;
    ini.UpdateFile();
    EXPECT_FALSE(ini.Dirty());
    EXPECT_TRUE(ini.LastWriteError().empty());
    EXPECT_EQ(ReadAll(path), "[S]\nk=new\n");
}

TEST_F(IniTest, UnreadableFileIsReportedAndNeverWrittenOver) {
    std::string path = File("locked.ini");
    const std::string original = "[S]\nk=precious\n";
    WriteAll(path, original);
    // Stands for a file that exists but cannot be read. Taking away its read permission would not
    // do, because root can read it regardless.
    GetAtomicFileHooks().CanRead = [&](const std::string& name) { return name != path; };
    std::vector<std::string> reported;
    SetErrorBoxHook([&](const std::string& msg, const std::string&) { reported.push_back(msg); });
    {
        TIniFileUTF8 ini(path);
        EXPECT_FALSE(ini.LoadError().empty());
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_NE(reported[0].find("Cannot read file \"" + path + "\""), std::string::npos) << reported[0];
        ini.BeginUpdate();
        ini.WriteString("S", "other", "x");
        ini.EndUpdate();
        ini.UpdateFile();
    }
    // The content was never loaded, so a write would replace it with the one new key. After a load
    // error neither EndUpdate nor UpdateFile nor the destructor may write.
    EXPECT_EQ(ReadAll(path), original);

    // A missing file is no error.
    reported.clear();
    TIniFileUTF8 fresh(File("missing.ini"));
    EXPECT_TRUE(fresh.LoadError().empty());
    EXPECT_TRUE(reported.empty());
}

// ---- the cache ----

TEST_F(IniTest, CacheSharesOneObjectPerName) {
    std::string path = File("shared.ini");
    auto a = GetCachedIniFile(path, 300);
    auto b = GetCachedIniFile(path, 300);
    EXPECT_EQ(a.get(), b.get());
    // File names compare case-sensitively here: another spelling is another file.
    auto c = GetCachedIniFile(File("SHARED.ini"), 300);
    EXPECT_NE(a.get(), c.get());

    // Reopening puts a new object into the cache, while the old one lives on for those who hold
    // it.
    auto d = ReopenCachedIniFile(path);
    EXPECT_NE(a.get(), d.get());
    RemoveCachedIniFile(path);
    // The earlier objects are still held, so a new one cannot be given their address; that makes
    // comparing the pointers a valid test.
    EXPECT_NE(GetCachedIniFile(path).get(), d.get());
}

TEST_F(IniTest, CachedLifeNeverShrinks) {
    std::string path = File("life.ini");
    auto f = GetCachedIniFile(path, 10);
    auto* cached = dynamic_cast<TIniFileCached*>(f.get());
    ASSERT_NE(cached, nullptr);
    // A request for 10 seconds is raised to the minimum of 300. Afterwards 600 lengthens the life,
    // and 20 leaves it alone, so one caller cannot shorten what another asked for.
    EXPECT_EQ(cached->LifeSeconds(), 300);
    GetCachedIniFile(path, 600);
    EXPECT_EQ(cached->LifeSeconds(), 600);
    GetCachedIniFile(path, 20);
    EXPECT_EQ(cached->LifeSeconds(), 600);
    // Expiry is a tick count in milliseconds; ten seconds are left as slack for a slow run.
    EXPECT_GE(cached->Expiry(), GetTickCount64Safe() + 590 * 1000ull);
}

TEST_F(IniTest, WritesReachTheDiskAtTheSweep) {
    std::string path = File("sweep.ini");
    WriteAll(path, "[S]\nk=old\n");
    IniWriteString(path, "S", "k", "new");
    EXPECT_EQ(ReadAll(path), "[S]\nk=old\n");
    // The disk still holds the old value, but a reader that goes through the cache gets the object
    // that was just changed.
    EXPECT_EQ(IniReadString(path, "s", "K", ""), "new");
    GetIniCacheManager().Sweep();
    EXPECT_EQ(ReadAll(path), "[S]\nk=new\n");

    IniWriteInteger(path, "S", "n", 5);
    IniWriteBool(path, "S", "b", true);
    // The value equals its default, so no key "d" is stored and none appears in the final text.
    IniWriteBoolDef(path, "S", "d", false, false);
    IniDeleteKey(path, "S", "k");
    EXPECT_EQ(IniReadInteger(path, "S", "n", 0), 5);
    EXPECT_TRUE(IniReadBool(path, "S", "b", false));
    ClearIniCache();  // files that nobody holds are written when they leave the cache
    EXPECT_EQ(ReadAll(path), "[S]\nn=5\nb=1\n");
}

TEST_F(IniTest, ASweepWaitingForABusyFileLeavesTheCacheFree) {
    // One thread holds a file's lock while the sweep wants to write that file: the cache still
    // serves other files meanwhile (the holder may need one before it lets go).
    const std::string path = File("busy.ini");
    WriteAll(path, "[S]\nk=old\n");
    IniWriteString(path, "S", "k", "new");
    // This is the object that IniWriteString has just changed, so the sweep must take its lock to
    // write it.
    IPtr<IFPThreadIniFileUTF8> busy = GetCachedIniFile(path, 300);
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread holder([&] {
        busy->LockIni();
        {
            std::lock_guard l(m);
            held = true;
        }
        cv.notify_all();
        std::unique_lock l(m);
        cv.wait(l, [&] { return release; });
        l.unlock();
        busy->UnlockIni();
    });
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return held; });
    }
    std::thread sweeper([] { GetIniCacheManager().Sweep(); });
    // If the sweeper is late, the test proves less but does not fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the sweep now waits for busy.ini
    // The request runs on a thread of its own, so a blocked cache shows as a timeout and does not
    // hang the test right here.
    auto other = std::async(std::launch::async, [&] { return GetCachedIniFile(File("other.ini"), 300); });
    // This must not be an ASSERT: leaving now would skip the release below, and destroying a
    // thread that was not joined ends the process.
    EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    {
        std::lock_guard l(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
    sweeper.join();
    EXPECT_TRUE(other.get());
    EXPECT_EQ(ReadAll(path), "[S]\nk=new\n") << "the sweep wrote the file once it was free";
}

TEST_F(IniTest, TimerSweepsOnTheMainThread) {
    std::string path = File("timer.ini");
    EXPECT_EQ(GetIniCacheManager().SweepInterval(), 30000);
    GetIniCacheManager().SetSweepInterval(20);
    IniWriteString(path, "S", "k", "v");
    // The tick is handed to the main thread and runs inside CheckSynchronize, so the loop has to
    // keep calling it. The deadline turns a missing sweep into a failed test instead of an endless
    // wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline) CheckSynchronize(10);
    EXPECT_EQ(ReadAll(path), "[S]\nk=v\n");
}

TEST_F(IniTest, EndOfProgramWritesCachedFiles) {
    std::string path = File("end.ini");
    IniWriteString(path, "S", "k", "v");
    auto held = GetCachedIniFile(path);
    held->WriteString("S", "k2", "w");
    // The cache gives up its own reference only. The object lives on through "held", so the file
    // appears when that last reference goes, with both keys in it.
    FinalizeIniCache();  // a file still held is written when its holder lets go
    EXPECT_FALSE(std::filesystem::exists(path));
    held.reset();
    EXPECT_EQ(ReadAll(path), "[S]\nk=v\nk2=w\n");
}

TEST_F(IniTest, UpdateBracketHoldsTheSweep) {
    std::string path = File("held.ini");
    auto f = GetCachedIniFile(path);
    IPtr<IFPIniFileUTF8> ini = f->LockIni();
    ini->BeginUpdate();
    ini->WriteString("S", "k", "v");
    // The lock is released but the bracket stays open. The sweep can take the lock, finds the
    // bracket, and must not save the half-finished change.
    f->UnlockIni();

    GetIniCacheManager().Sweep();
    EXPECT_FALSE(std::filesystem::exists(path));

    ini = f->LockIni();
    // Closing the bracket writes the file at once, without another sweep.
    ini->EndUpdate();
    f->UnlockIni();
    EXPECT_EQ(ReadAll(path), "[S]\nk=v\n");
}

TEST_F(IniTest, SweepRetriesAFailedWrite) {
    std::string path = File("retry-sweep.ini");
    bool refuse = true;
    GetAtomicFileHooks().CanOpenForWrite = [&](const std::string&) { return !refuse; };
    IniWriteString(path, "S", "k", "v");
    GetIniCacheManager().Sweep();
    EXPECT_FALSE(std::filesystem::exists(path));
    // The failed file stays in the cache and stays dirty, which is what makes the next sweep try
    // again.
    EXPECT_TRUE(GetCachedIniFile(path)->GetInstance()->Dirty());

    refuse = false;
    GetIniCacheManager().Sweep();
    EXPECT_EQ(ReadAll(path), "[S]\nk=v\n");
}

// Reports a deadlock, which cannot be recovered from inside the process, and ends the test.
class TDeadlockWatch {
public:
    // The thread keeps the pointer, not a copy of the text, so "what" has to outlive the watch; a
    // string literal does.
    explicit TDeadlockWatch(const char* what)
        : FThread([this, what] {
              // 600 steps of 100 ms give a test one minute. The short steps let the destructor
              // join soon after it sets FDone.
              for (int i = 0; i < 600 && !FDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
              if (!FDone) {
                  std::fprintf(stderr, "deadlock: %s\n", what);
                  // An ordinary exit would run destructors and exit handlers, which could wait for
                  // the very locks that are stuck.
                  std::_Exit(1);
              }
          }) {}
    ~TDeadlockWatch() {
        FDone = true;
        FThread.join();
    }

private:
    // Must be declared before FThread: members are initialised in this order, and the thread reads
    // the flag as soon as it starts.
    std::atomic<bool> FDone{false};
    std::thread FThread;
};

// The end step may run on another thread while the sweep's timer tick runs on the main thread and
// waits for the cache's lock: ending the timer must not happen under that lock, or both wait for ever.
TEST_F(IniTest, EndStepOnAnotherThreadWhileTheSweepWaits) {
    // Declared first and so destroyed last, which keeps the watch running until the other locals
    // are gone.
    TDeadlockWatch watch("the cache's end step and the sweep wait for each other");
    // At 5 ms a tick is due nearly always, so the main thread meets the end step while that is
    // still waiting.
    GetIniCacheManager().SetSweepInterval(5);
    const std::string path = File("held.ini");
    IniWriteString(path, "S", "k", "v");

    // A sweep on a worker holds the cache's lock while it waits for a file that another thread holds.
    TEvent fileHeld(true, false), releaseFile(true, false);
    std::thread holder([&] {
        auto f = GetCachedIniFile(path);
        f->LockIni();
        fileHeld.SetEvent();
        // The time limit lets the holder finish even if the release never comes, so the joins
        // below can end.
        releaseFile.WaitFor(60000);
        f->UnlockIni();
    });
    ASSERT_TRUE(fileHeld.WaitFor(30000));
    std::thread sweeper([] { GetIniCacheManager().Sweep(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The end step queues up for the lock first, then the timer's tick on the main thread does.
    std::atomic<bool> ended{false};
    std::thread ender([&] {
        FinalizeIniCache();
        ended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The release comes from a thread of its own, because the main thread may be stuck in a tick
    // inside the loop below until the file is free.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        releaseFile.SetEvent();
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ended && std::chrono::steady_clock::now() < deadline) CheckSynchronize(5);
    opener.join();
    holder.join();
    sweeper.join();
    ender.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(ReadAll(path), "[S]\nk=v\n");
}

// A cached file that cannot be read is reported once the cache's lock is released: an error box
// that waits for the main thread must not stop the main thread's sweep.
TEST_F(IniTest, CacheReportsAnUnreadableFileOutsideItsLock) {
    TDeadlockWatch watch("the error box of the cache waits for the main thread, which waits for the cache");
    const std::string locked = File("locked.ini");
    WriteAll(locked, "[S]\nk=precious\n");
    // The hook refuses this one path, so loading it fails and opens an error box.
    GetAtomicFileHooks().CanRead = [&](const std::string& name) { return name != locked; };
    TEvent inBox(true, false);
    std::atomic<int> shown{0};
    SetErrorBoxHook([&](const std::string& message, const std::string&) {
        // Signalled before the wait for the main thread begins, so the test knows that a box is
        // open while nobody has served it yet.
        inBox.SetEvent();
        // A box is shown by the main thread; this one waits for it, as a user interface does.
        TThread::Synchronize(nullptr, [&] {
            if (message.find("Cannot read file") != std::string::npos) ++shown;
        });
    });
    std::atomic<bool> opened{false};
    std::thread worker([&] {
        IniWriteString(locked, "S", "k", "lost");
        opened = true;
    });
    ASSERT_TRUE(inBox.WaitFor(30000));
    // The worker stays in the box until CheckSynchronize runs further down. If it still held the
    // cache's lock, this call would never return and the loop would not be reached.
    GetIniCacheManager().Sweep();  // the main thread takes the cache's lock while the box waits
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!opened && std::chrono::steady_clock::now() < deadline) CheckSynchronize(5);
    worker.join();
    EXPECT_EQ(shown.load(), 1);
    ClearIniCache();
    // The write of "lost" went to an object whose load had failed, so leaving the cache must not
    // save it.
    EXPECT_EQ(ReadAll(locked), "[S]\nk=precious\n");

    // Reopening reports it the same way.
    inBox.ResetEvent();
    std::thread again([&] { ReopenCachedIniFile(locked); });
    ASSERT_TRUE(inBox.WaitFor(30000));
    GetIniCacheManager().Sweep();
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (shown.load() < 2 && std::chrono::steady_clock::now() < deadline) CheckSynchronize(5);
    again.join();
    EXPECT_EQ(shown.load(), 2);
}

TEST_F(IniTest, ThreadsShareACachedFile) {
    std::string path = File("threads.ini");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, since the loop goes on changing it while the
        // thread runs.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) IniWriteInteger(path, "T" + std::to_string(t), std::to_string(i), i);
        });
    }
    for (auto& th : threads) th.join();
    auto f = GetCachedIniFile(path);
    // Each thread wrote 200 different keys into a section of its own, so a smaller count would
    // mean that a write was lost.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(f->ReadSection("T" + std::to_string(t))->GetCount(), 200);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Round trips: what is written reads back as it was written, or is refused and changes nothing.

namespace {

// Everything a reader can see: every section (duplicates too) with its raw lines and the values
// of its keys.
std::string Snapshot(TIniFileUTF8& ini) {
    std::string out;
    for (const std::string& name : ini.SectionNames()) {
        // The byte 1 ends each part. A line feed would not do, because with escaping names and
        // values may hold one themselves.
        out += "[" + name + "]\x01";
        for (const std::string& line : ini.SectionRawLines(name)) out += line + "\x01";
        for (const std::string& ident : ini.SectionIdents(name))
            out += ident + "->" + ini.ReadString(name, ident, "<none>") + "\x01";
    }
    return out;
}

struct TStoreCase {
    const char* Name;
    bool Escape;
    std::string Initial;  // the file before the write
    std::string Section, Ident, Value;
    // WriteString has to throw EIniFileError; the expected text of such a case is not looked at.
    bool Refused;
    std::string Expected;  // what reads back (the value unless quotes are taken off)
};

}  // namespace

TEST_F(IniTest, WritesReadBackOrAreRefusedWithoutChangingAnything) {
    // The other keys act as witnesses: a write that breaks the file's structure would lose "first"
    // or "keep", or bring up a section "evil". Without escaping a value "a\n[evil]\nx=1" would do
    // just that at the next load, so it is refused. The name "a=b" is refused because a line
    // splits at its first "=" and would come back as key "a".
    const std::string text = "; settings\n[s]\nfirst=1\n[other]\nkeep=yes\n";
    const TStoreCase cases[] = {
        {"LineBreakInValue", false, text, "s", "k", "a\n[evil]\nx=1", true, ""},
        {"LineBreakInIdent", false, text, "s", "a\n[evil]", "1", true, ""},
        {"LineBreakInNewSection", false, text, "new\n[evil]", "k", "1", true, ""},
        {"CarriageReturnInValue", false, text, "s", "k", "a\rb", false, "a\rb"},
        {"BackslashEndsPlainValue", false, text, "s", "k", "C:\\temp\\", false, "C:\\temp\\"},
        {"BackslashEndsEscapedValue", true, text, "s", "k", "C:\\temp\\", false, "C:\\temp\\"},
        {"LineBreaksInEscapedValue", true, text, "s", "k", "a\n[evil]\nx=1", false, "a\n[evil]\nx=1"},
        {"EscapedValueEndsInLineBreak", true, text, "s", "k", "line\n", false, "line\n"},
        {"EscapedValueStartsWithLineBreak", true, text, "s", "k", "\nline", false, "\nline"},
        {"BackslashBeforeLineBreak", true, text, "s", "k", "a\\\nb\\", false, "a\\\nb\\"},
        {"EscapedSectionWithLineBreak", true, text, "Sec\nc", "k", "1", false, "1"},
        {"EscapedIdentWithLineBreak", true, text, "s", "two\nlines", "1", false, "1"},
        {"SpacesAroundValue", false, text, "s", "k", "  padded  ", false, "  padded  "},
        {"TabEndsValue", true, text, "s", "k", "tab\t", false, "tab\t"},
        {"ValueLikeASectionEnd", false, text, "s", "[k", "v]", false, "v]"},
        {"QuotedValueLosesItsQuotes", false, text, "s", "k", "\"x\"", false, "x"},
        {"QuoteInsideValue", false, text, "s", "k", "say \"hi\" ", false, "say \"hi\" "},
        {"IdentWithEquals", false, text, "s", "a=b", "1", true, ""},
        {"IdentWithSpaces", false, text, "s", " k", "1", true, ""},
        {"IdentLikeAComment", true, text, "s", ";k", "1", true, ""},
        {"SectionWithSpaces", false, text, " s2", "k", "1", true, ""},
        {"SectionWithBracket", false, text, "a]b", "k", "1", false, "1"},
        {"ExistingKeyLineBreakValue", false, text, "s", "FIRST", "1\n2", true, ""},
    };
    for (const TStoreCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = File(std::string(c.Name) + ".ini");
        WriteAll(path, c.Initial);
        std::string before, after;
        {
            TIniFileUTF8 ini(path, c.Escape);
            before = ini.GetText();
            bool refused = false;
            try {
                ini.WriteString(c.Section, c.Ident, c.Value);
            } catch (const EIniFileError& e) {
                refused = true;
                // The message has to name the file, so that a user can tell which one refused the
                // value.
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            }
            ASSERT_EQ(refused, c.Refused);
            if (refused) {
                // A refusal must come before the first change: the text is the same as before, and
                // there is nothing to save.
                EXPECT_EQ(ini.GetText(), before);
                EXPECT_FALSE(ini.Dirty());
            } else {
                EXPECT_EQ(ini.ReadString(c.Section, c.Ident, "<none>"), c.Expected);
            }
            // A further key goes behind the tested one. It shows that the object still works after
            // a refusal, and that a value ending in a backslash does not swallow the line that
            // follows it.
            ini.WriteString("s", "after", "2");
            ini.UpdateFile();
            after = Snapshot(ini);
        }
        TIniFileUTF8 again(path, c.Escape);
        // The state in memory before the save is compared with what a fresh load sees; the file's
        // bytes are printed if they differ.
        EXPECT_EQ(Snapshot(again), after) << ReadAll(path);
        EXPECT_EQ(again.ReadString("s", "after", ""), "2");
        EXPECT_EQ(again.ReadString("s", "first", ""), "1");
        EXPECT_EQ(again.ReadString("other", "keep", ""), "yes");
        EXPECT_FALSE(again.SectionExists("evil"));
        if (!c.Refused) EXPECT_EQ(again.ReadString(c.Section, c.Ident, "<none>"), c.Expected) << ReadAll(path);
    }
}

TEST_F(IniTest, ValueEndingInABackslashIsQuotedOnlyWithEscaping) {
    for (bool escape : {false, true}) {
        const std::string path = File(escape ? "escaped.ini" : "plain.ini");
        {
            TIniFileUTF8 ini(path, escape);
            ini.WriteString("s", "dir", "C:\\temp\\");
            ini.WriteString("s", "next", "1");
            ini.UpdateFile();
        }
        // With escaping, a backslash at the end of a line joins the next line to it, so "next=1"
        // would become part of the path. The closing quote keeps the backslash away from the line
        // end. Without escaping the backslash has no such meaning and needs no quotes.
        EXPECT_EQ(ReadAll(path), escape ? "[s]\ndir=\"C:\\temp\\\"\nnext=1\n" : "[s]\ndir=C:\\temp\\\nnext=1\n");
    }
}

// Texts as they may be found on disk: load, save, load sees the same, and saving again gives the
// same text.
TEST_F(IniTest, LoadSaveLoadKeepsEveryEscapedText) {
    struct {
        const char* Name;
        // One text holds a NUL byte, where a C string would end; that case therefore passes its
        // length of 17 bytes.
        std::string Text;
        const char* Section;
        const char* Ident;
        std::string Expected;
    } cases[] = {
        {"SectionContinuedOnTheNextLine", "[Sec\\\nc]\nk=1\n", "Sec\nc", "k", "1"},
        {"JunkLineWithANulByte", std::string("[A]\njunk\\\n\0x\nk=1\n", 17), "A", "k", "1"},
        {"ValueEndingInABackslashAtTheEnd", "[A]\nk=C:\\temp\\", "A", "k", "C:\\temp\\"},
        {"CommentEndingInABackslashAtTheEnd", "[A]\nk=1\n; note \\", "A", "k", "1"},
        {"ContinuedOntoAnEmptyLine", "[A]\nk=a\\\n\nz=2\n", "A", "z", "2"},
        {"CrLfFile", "[A]\r\nk=one\\\r\ntwo\r\n", "A", "k", "one\ntwo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = File("load.ini");
        WriteAll(path, c.Text);
        TIniFileUTF8 first(path, true);
        EXPECT_EQ(first.ReadString(c.Section, c.Ident, "<none>"), c.Expected);
        const std::string seen = Snapshot(first);
        first.WriteString(c.Section, "added", "3");  // a key behind the last line must stay a key
        first.UpdateFile();
        TIniFileUTF8 second(path, true);
        EXPECT_EQ(second.ReadString(c.Section, c.Ident, "<none>"), c.Expected) << ReadAll(path);
        EXPECT_EQ(second.ReadString(c.Section, "added", ""), "3") << ReadAll(path);
        // Takes the extra key out again, so that the second load can be compared with what was
        // seen before it was added.
        second.DeleteKey(c.Section, "added");
        EXPECT_EQ(Snapshot(second), seen) << ReadAll(path);
        // The key is removed from the first object as well, within this expression, so both texts
        // are compared in the same state.
        EXPECT_EQ(second.GetText(), [&] {
            first.DeleteKey(c.Section, "added");
            return first.GetText();
        }());
    }
}

TEST_F(IniTest, RefusedListAndSectionWritesChangeNothing) {
    const std::string path = File("lists.ini");
    WriteAll(path, "[s]\nold=1\n");
    TIniFileUTF8 ini(path);
    const std::string before = ini.GetText();
    IPtr<IFPStringListUTF8> list = NewStringListUTF8(false, false, "");
    list->Add("a=1");
    list->Add("bad name\n[evil]=2");  // a line the file cannot hold refuses the whole list
    // The good line "a=1" comes first, and true asks for emptying the section. Neither step may
    // remain when the second line is refused: "old" has to survive.
    EXPECT_THROW(ini.WriteSectionValues("s", list.get(), true), EIniFileError);
    EXPECT_THROW(ini.EnsureSection("two\nlines"), EIniFileError);
    // A section name with a blank in front would lose it when read back, so it is refused as a
    // target.
    EXPECT_THROW(ini.CopySection("s", " spaced"), EIniFileError);
    EXPECT_THROW(ini.MoveSection("s", "x\ny"), EIniFileError);
    EXPECT_EQ(ini.GetText(), before);
    EXPECT_FALSE(ini.Dirty());
    // Through the locked wrapper and the short routines the refusal reaches the caller as well.
    EXPECT_THROW(IniWriteString(path, "s", "k", "a\nb"), EIniFileError);
    EXPECT_EQ(IniReadString(path, "s", "old", ""), "1");
    EXPECT_FALSE(GetCachedIniFile(path)->ValueExists("s", "k"));
}

// Seeded fuzz: generated texts survive load, save, load; generated writes read back after a save
// and a load, or are refused without a change.
TEST_F(IniTest, FuzzedTextsAndWritesRoundTrip) {
    // Mostly characters that mean something in the format, plus a few whole lines, so that random
    // texts contain real sections and keys and not just noise.
    const std::vector<std::string> pieces = {
        "[", "]", "=", ";", "\\", "\r", "\n", "\r\n", " ", "\t", std::string(1, '\0'), "\"", "'", "a", "B",
        "ä", "[s]\n", "k=v\n", "\\\n", "=\\", "x", "0",
    };
    // The fixed seed makes a failing round repeatable. The generator's numbers are laid down by
    // the standard and are used directly, since the library's distributions may differ between
    // platforms.
    std::mt19937 rng(20261214);
    auto pick = [&](int maxPieces) {
        std::string s;
        for (int n = int(rng() % unsigned(maxPieces + 1)); n > 0; --n) s += pieces[rng() % pieces.size()];
        return s;
    };
    const std::string path = File("fuzz.ini");
    int refused = 0;
    size_t stored = 0;
    for (int round = 0; round < 1500; ++round) {
        // Odd rounds use escaping and even rounds do not, so both modes get 750 rounds.
        const bool escape = round % 2 == 1;
        const std::string text = pick(60);
        WriteAll(path, text);
        TIniFileUTF8 first(path, escape);
        const std::string seen = Snapshot(first);
        const std::string saved = first.GetText();
        WriteAll(path, saved);
        TIniFileUTF8 second(path, escape);
        ASSERT_EQ(Snapshot(second), seen) << "round " << round << " text: " << ::testing::PrintToString(text);
        // The first save may rewrite the generated text, so that text is not compared with the
        // file. From then on loading and saving must give the same bytes again.
        ASSERT_EQ(second.GetText(), saved) << "round " << round;

        // Writes into what was loaded.
        std::map<std::pair<std::string, std::string>, std::string> written;  // folded names -> value
        for (int w = 0; w < 6; ++w) {
            // Two writes out of three go to section "s", so keys are written over as well as
            // added.
            const std::string section = rng() % 3 ? "s" : pick(4), ident = pick(4), value = pick(8);
            const std::string beforeWrite = second.GetText();
            try {
                second.WriteString(section, ident, value);
                // Notes what reads back now, not what was passed in, because a quoted value loses
                // its quotes. The folded names make a later write in another letter case replace
                // the entry, as it does in the file.
                written[{LowerCaseUTF8(section), LowerCaseUTF8(ident)}] = second.ReadString(section, ident, "");
            } catch (const EIniFileError&) {
                ASSERT_EQ(second.GetText(), beforeWrite) << "round " << round;
                ++refused;
            }
        }
        WriteAll(path, second.GetText());
        TIniFileUTF8 third(path, escape);
        // Besides the written values, the sections, raw lines and keys that were there before have
        // to survive as well.
        ASSERT_EQ(Snapshot(third), Snapshot(second)) << "round " << round << ": " << ReadAll(path);
        for (const auto& [key, value] : written)
            ASSERT_EQ(third.ReadString(key.first, key.second, "<none>"), value) << "round " << round;
        stored += written.size();
    }
    // The generator reaches both outcomes.
    EXPECT_GT(refused, 500);
    EXPECT_GT(stored, 2000u);
}
