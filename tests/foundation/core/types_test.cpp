/*
 * Covers shared message texts, date comparison, the application identity, the lock for shared
 * variables, and the environment and computer name calls. The identity strings are globals, so
 * their tests save and restore them. The lock tests use a second thread, because the lock can be
 * taken again by the thread that holds it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "foundation/core/identity.h"
#include "foundation/core/time_compare.h"
#include "foundation/core/shared_lock.h"
#include "foundation/system/system_calls.h"
#include "foundation/core/base.h"
#include "foundation/core/types.h"
#include "foundation/text/strings.h"

using namespace orvik;
using namespace std::chrono_literals;

TEST(SharedTexts, MessageBuilders) {
    EXPECT_EQ(StatusText("Build", true), "Build: OK");
    EXPECT_EQ(StatusText("Build", false), "Build: ERROR");
    EXPECT_EQ(OverwriteQuestion("a.txt"), "File or folder \"a.txt\" is already exists.\r\nOverwrite?");
    // This text is a template: its two "%s" are meant to be filled by FormatText, as the next
    // check does.
    EXPECT_EQ(QuestDownloadText(), "\"%s\" is not installed.\r\nDownload from %s ?");
    EXPECT_EQ(FormatText(QuestDownloadText(), {"node", "https://example.org"}),
              "\"node\" is not installed.\r\nDownload from https://example.org ?");
    EXPECT_EQ(QuestInstallText(), "\"%s\" is not installed.\r\nInstall?");
    EXPECT_EQ(DefaultName, "Default");
    EXPECT_EQ(std::string(rs_needinternet), " (need internet connection)");
    EXPECT_EQ(IntArrayOf({3, -1, 3}), (TIntArray{3, -1, 3}));
    EXPECT_TRUE(IntArrayOf({}).empty());
}

TEST(SharedTexts, FormatTextTable) {
    struct Case {
        std::string fmt;
        std::vector<std::string> args;
        std::string expected;
    };
    // Arguments are strings used from left to right, so "%d" and "%s" are filled alike. Inserted
    // text is not scanned again, "%%" gives one percent sign, and an unknown "%x" stays.
    const Case cases[] = {
        {"a %s b %d c", {"1", "2"}, "a 1 b 2 c"},
        {"%s", {"%s%d"}, "%s%d"},  // an argument is taken literally
        {"100%% %s", {"x"}, "100% x"},
        {"%s and %s", {"one"}, "one and %s"},  // no argument left: kept as it stands
        {"ends with %", {}, "ends with %"},
        {"%x", {"a"}, "%x"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatText(c.fmt, c.args), c.expected) << c.fmt;
}

TEST(DateTimes, EqualToOneMillisecond) {
    // Dates are counted in days, and a day has 86400000 milliseconds.
    const double ms = 1.0 / 86400000.0;
    // Near 45000 neighbouring doubles lie about 7e-12 days apart, far less than 0.1 ms (about
    // 1.2e-9 days), so 0.9 and 1.1 ms can still be told apart.
    const double base = 45000.5;  // a day in 2023, as file times are
    struct Case {
        double diffMs;
        bool equal;
    };
    for (Case c : {Case{0, true}, Case{0.9, true}, Case{-0.9, true}, Case{1.1, false}, Case{-1.1, false},
                   Case{1000, false}})
        EXPECT_EQ(DateTimesEqual(base, base + c.diffMs * ms), c.equal) << c.diffMs;
}

namespace {
// Saves the identity and restores it after a test.
struct IdentitySaver {
    // The initializers copy the globals when the object is made, so it has to be declared before
    // the test changes any of them.
    std::string s = AppShortName, t = AppTitle, v = VendorName, b = BuildYear, f = FirstYear;
    ~IdentitySaver() {
        AppShortName = s;
        AppTitle = t;
        VendorName = v;
        BuildYear = b;
        FirstYear = f;
    }
};
}  // namespace

TEST(Identity, DefaultsFromTheProgram) {
    IdentitySaver saver;
    // InitAppIdentity fills only what is empty, so earlier values have to be cleared to see the
    // defaults.
    ClearAppIdentity();
    InitAppIdentity();
    // The default is the name of the test program, so renaming that program changes the expected
    // text.
    EXPECT_EQ(AppShortName, "orvik_foundation_tests");
    EXPECT_EQ(AppTitle, AppShortName);
    EXPECT_EQ(VendorName, "MyCompany");
    std::string date = BuildDateText();
    // The length is asserted first, because the checks below index into the text and cut it.
    ASSERT_EQ(date.size(), 10u);
    EXPECT_EQ(date[4], '/');
    EXPECT_EQ(BuildYear, date.substr(0, 4));
    EXPECT_EQ(FirstYear, BuildYear);
}

TEST(Identity, ValuesSetBeforeAreKept) {
    IdentitySaver saver;
    ClearAppIdentity();
    AppShortName = "orvik";
    VendorName = "Pelmora";
    AppTitle = " Pelmora Script\tEditor ";
    InitAppIdentity();
    EXPECT_EQ(AppShortName, "orvik");
    EXPECT_EQ(VendorName, "Pelmora");
    EXPECT_EQ(VendorNameHook(), "Pelmora");
    // The hook returns the title without its blanks and tab, including those between the words.
    EXPECT_EQ(ApplicationNameHook(), "PelmoraScriptEditor");
}

TEST(Identity, YearSpan) {
    IdentitySaver saver;
    BuildYear = "2020";
    FirstYear = "2008";
    EXPECT_EQ(GetYearSpanText(), "2008-2020");
    FirstYear.clear();
    // The empty first year is filled from the build year. Both are then 2020, and the span shrinks
    // to a single year.
    InitAppIdentity();
    EXPECT_EQ(GetYearSpanText(), BuildYear);
}

TEST(Identity, ScrambleRoundTrips) {
    const std::string texts[] = {"", "hello world", "~ !\"#$%&'()*+,-./0123456789:;<=>?@", "Grüße, 日本"};
    for (const std::string& t : texts)
        for (int offset : {0, 1, 7, 94, 95, 300, -13}) {
            std::string s = ScrambleStr(t, true, offset);
            EXPECT_EQ(ScrambleStr(s, false, offset), t) << t << " " << offset;
            EXPECT_EQ(s.size(), t.size());
        }
    EXPECT_NE(ScrambleStr("secret", true, 5), "secret");
    EXPECT_EQ(ScrambleStr("ü", true, 5), "ü");  // bytes outside printable ASCII stay
}

TEST(SharedVarLock, IsReentrantAndExcludesOtherThreads) {
    LockSharedVars();
    // The lock counts its holds, so two unlocks are needed before another thread can get in.
    LockSharedVars();  // again on the same thread
    std::atomic<bool> got{false};
    std::thread other([&] {
        TSharedVarsLock lock;
        got = true;
    });
    // The pause gives the other thread time to start and reach the lock; got turns true only once
    // it holds it.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(got.load());
    UnlockSharedVars();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(got.load());  // still held once
    UnlockSharedVars();
    other.join();
    EXPECT_TRUE(got.load());
}

namespace {
// The future of std::async waits for its task when it is destroyed. As a local of the destructor
// below it could block forever if the deleting thread held the lock, so it lives outside.
std::future<void> GLockProbe;

// Its destructor checks that the shared-variable lock is free while it runs.
struct Probe {
    bool* lockWasFree;
    ~Probe() {
        // The attempt has to come from another thread, since the lock would let its own holder in
        // again.
        GLockProbe = std::async(std::launch::async, [] { TSharedVarsLock lock; });
        *lockWasFree = GLockProbe.wait_for(10s) == std::future_status::ready;
    }
};

// The counter is atomic, so objects may be made and freed on different threads.
struct Counted : TInterfacedObject {
    static inline std::atomic<int> Alive{0};
    Counted() { ++Alive; }
    ~Counted() override { --Alive; }
};
}  // namespace

TEST(SharedVarLock, FreeAndNilFreesOutsideTheLock) {
    bool lockWasFree = false;
    std::unique_ptr<Probe> obj(new Probe{&lockWasFree});
    // The Probe destructor runs within this call, so the flag tells whether the lock was already
    // released at that moment.
    LockedFreeAndNil(obj);
    GLockProbe.wait();
    EXPECT_EQ(obj, nullptr);
    EXPECT_TRUE(lockWasFree);
}

TEST(SharedVarLock, LockedAccessors) {
    {
        IPtr<Counted> a = MakeIntf<Counted>();
        IPtr<Counted> b = MakeIntf<Counted>();
        IPtr<Counted> dest = b;
        EXPECT_EQ(Counted::Alive.load(), 2);
        // dest now holds the only reference to the second object, so replacing it below frees that
        // object and the count drops from 2 to 1.
        b = nullptr;
        LockedCopyIntf(a, dest);  // the old value of dest goes
        EXPECT_EQ(Counted::Alive.load(), 1);
        EXPECT_EQ(dest.get(), a.get());
        EXPECT_EQ(a->RefCount(), 2);
        // The destination comes first here, while LockedCopyIntf takes the source first.
        LockedAssignIntf(dest, IPtr<Counted>());
        EXPECT_TRUE(LockedIsNil(dest));
        EXPECT_EQ(a->RefCount(), 1);
    }
    EXPECT_EQ(Counted::Alive.load(), 0);

    std::string shared = "value";
    std::string copy;
    // The copy is independent: changing the shared string afterwards leaves it at "value".
    LockedGetStr(shared, copy);
    LockedSetStr(shared, "other");
    EXPECT_EQ(copy, "value");
    EXPECT_FALSE(LockedIsEmptyStr(shared));
    int x = 0;
    int* p = nullptr;
    EXPECT_TRUE(LockedIsNil(p));
    LockedSetPointer(p, &x);
    EXPECT_EQ(LockedGetPointer(p), &x);
    LockedClearPointer(p);
    EXPECT_EQ(p, nullptr);
}

TEST(SharedVarLock, LockedStringsUnderConcurrentUse) {
    std::string shared = "a";
    std::atomic<bool> stop{false}, reading{false};
    std::thread writer([&] {
        while (!reading) std::this_thread::yield();  // overlap the writes with the reads
        // Each write switches between 5 and 100 characters, so a read that overlapped a write
        // could show a text that is neither.
        for (int i = 0; i < 20000; ++i) LockedSetStr(shared, i % 2 ? std::string(100, 'x') : std::string("short"));
        stop = true;
    });
    int reads = 0;
    // At least one read has to happen, because the writer waits for the reading flag before it
    // starts and sets stop only at its end.
    do {
        std::string s;
        LockedGetStr(shared, s);
        ASSERT_TRUE(s == "a" || s == "short" || s == std::string(100, 'x')) << s;
        ++reads;
        reading = true;
    } while (!stop);
    writer.join();
    EXPECT_GT(reads, 0);
}

TEST(SystemCalls, EnvironmentVariables) {
    // The process id keeps the name apart from those of other test processes running at the same
    // time.
    const std::string name = "ORVIK_TEST_VAR_" + std::to_string(::getpid());
    EXPECT_EQ(GetEnvVarUTF8(name), "");
    EXPECT_TRUE(SetEnvVarUTF8(name, "grüße"));
    EXPECT_EQ(GetEnvVarUTF8(name), "grüße");
    EXPECT_EQ(GetEnvVarW(UTF8ToWide(name)), u"grüße");
    std::string longValue(10000, 'v');  // longer than any fixed buffer
    longValue += "end";
    EXPECT_TRUE(SetEnvVarUTF8(name, longValue));
    EXPECT_EQ(GetEnvVarUTF8(name), longValue);
    EXPECT_TRUE(SetEnvVarW(UTF8ToWide(name), u"wide"));
    EXPECT_EQ(GetEnvVarUTF8(name), "wide");
    EXPECT_TRUE(DeleteEnvVarUTF8(name));
    // GetEnvVarUTF8 gives an empty text for both a missing and an empty variable, so getenv is
    // asked directly whether it is gone.
    EXPECT_EQ(::getenv(name.c_str()), nullptr);
    EXPECT_TRUE(DeleteEnvVarW(UTF8ToWide(name)));  // gone already: still fine
    EXPECT_TRUE(SetEnvVarUTF8(name, ""));
    EXPECT_EQ(GetEnvVarUTF8(name), "");  // empty, same as missing
    DeleteEnvVarUTF8(name);

    // A name may not be empty or contain "=" or a zero byte. The length 3 keeps the zero byte in
    // the last one, which as a C string would be cut to "A".
    for (const std::string& bad : {std::string(), std::string("A=B"), std::string("A\0B", 3)}) {
        EXPECT_FALSE(SetEnvVarUTF8(bad, "x"));
        EXPECT_FALSE(DeleteEnvVarUTF8(bad));
        EXPECT_EQ(GetEnvVarUTF8(bad), "");
    }
}

TEST(SystemCalls, ComputerNameAndGuid) {
    char host[256] = {};
    // The buffer starts zeroed and its last byte is held back, so the name is terminated even if
    // it was cut.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(GetComputerNameStr(), host);
    // The first two bytes of the array form the fourth group of the text and the other six the
    // last. Numbers are padded with zeros and letters are capitals.
    TGUID g{0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_EQ(GUIDToStr(g), "{0123ABCD-4567-89EF-0123-456789ABCDEF}");
    EXPECT_EQ(GUIDToStr(TGUID{}), "{00000000-0000-0000-0000-000000000000}");
}
