// The type-library and WMI layers held to their models: records and their reloads, member flags and
// the 64-name limit, details and hints, the UTF-16 forms, per-thread WMI connections, and
// listings while another thread loads a library.
#include "platform/com/com_registry.h"
#include "platform/com/com_registry_data.h"
#include "platform/com/type_libraries.h"
#include "platform/com/wmi_classes.h"

#include "../../support/com_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvik {
namespace {

using test::ComFixture;

// A library with the DOM element interface's GUID and a type that shows every member rule.
std::string ModelJson(bool withExtra) {
    // Builds seventy parameters, p0 to p69, for the member Many; a comma goes before each object
    // but the first, so none trails. Under the 64-name limit the member's own name takes one place
    // and p0 to p62 take the other 63, so p63 to p69 must not show up in any expected text.
    std::string params;
    for (int i = 0; i < 70; ++i) params += std::string(i ? "," : "") + "{\"name\":\"p" + std::to_string(i) + "\"}";
    // The literal ends after the libraries array with the root object still open, so that a wmi
    // section can follow; the return adds the closing brace. The tests lean on details here: two
    // ProgIDs share one library, Widget lists an enumeration ahead of its interfaces, and Name
    // occurs both as get and as put.
    std::string json = R"({
  "progids": {
    "Test.Widget": { "library": "TestLib", "class": "Widget" },
    "Test.Gadget": { "library": "TestLib", "class": "Widget" },
    "Über.Ding": { "library": "TestLib", "class": "Widget" }
  },
  "libraries": [
    { "name": "MSHTML", "file": "mshtml.tlb", "description": "HTML object library",
      "interfaces": [ "{3050F1FF-98B5-11CF-BB82-00AA00BDCE0B}" ],
      "types": [ { "name": "IHTMLElement", "kind": "dispatch",
                   "members": [ { "name": "click" } ] } ] },
    { "name": "TestLib", "file": "test.dll", "guid": "{abcdef01-0000-0000-0000-000000000001}",
      "description": "Test objects",
      "types": [
        { "name": "Widget", "kind": "coclass", "implements": [ "Colour", "IWidget", "IOther" ] },
        { "name": "Colour", "kind": "enum", "constants": [ { "name": "Red", "value": 1 }, { "name": "Blue", "value": 2 } ] },
        { "name": "IOther", "kind": "dispatch", "members": [ { "name": "Other" } ] },
        { "name": "IWidget", "kind": "dispatch", "doc": "A widget.",
          "members": [
            { "name": "Name", "kind": "get", "result": "String" },
            { "name": "Name", "kind": "put", "params": [ { "name": "v", "type": "String" } ] },
            { "name": "Child", "kind": "get", "result": "IWidget" },
            { "name": "Any", "kind": "get", "result": "Variant" },
            { "name": "Disp", "result": "IDispatch" },
            { "name": "Unk", "result": "IUnknown" },
            { "name": "Count", "kind": "get", "result": "Integer" },
            { "name": "Paint", "params": [ { "name": "c", "type": "Colour" }, { "name": "x", "type": "Integer", "optional": true } ],
              "result": "Boolean", "doc": "Paints it." },
            { "name": "Run" },
            { "name": "Hidden1", "result": "IWidget", "hidden": true },
            { "name": "Restricted1", "result": "IWidget", "restricted": true },
            { "name": "NonBrowsable1", "result": "IWidget", "nonbrowsable": true },
            { "name": "Many", "params": [ )" + params + R"( ] },
            { "name": "Größe", "kind": "get", "result": "Integer" }
          ] }
      ] } ]
)";
    // In a raw string both backslashes reach the JSON text, where they are the escape for one, so
    // the namespace is root\CIMV2. The tests ask for it in other letter case and with a slash.
    if (withExtra)
        json += R"(, "wmi": { "root\\CIMV2": [ { "name": "Win32_Service",
          "methods": [ { "name": "StartService", "out": [ { "name": "ReturnValue", "type": "Integer" } ] } ] } ],
          "root\\extra": [ { "name": "Extra_Class", "properties": [ { "name": "Size", "type": "Integer" } ] } ] })";
    return json + "}";
}

// Loads the full model before each test and clears it afterwards, so that record and connection
// indexes can be compared with fixed numbers.
class ComModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(LoadComRegistry(ModelJson(true), error)) << error;
        // Only kind and name are shown, so in an expected row the part inside angle brackets went
        // through the formatter and the rest, such as a parameter list, was added around it.
        ComItemFormatter = [](const std::string& kind, const std::string& name, const std::string&, const std::string&) {
            return "<" + kind + "|" + name + ">";
        };
    }
    // The two hooks are globals that outlive the fixture object; left set, they would act on
    // whatever test runs next in this process.
    void TearDown() override {
        ComItemFormatter = nullptr;
        TypeLibNotify = nullptr;
        ClearComRegistry();
    }
    // Uses EXPECT_TRUE because the ASSERT macros return without a value and need a void function.
    // A failed lookup is therefore reported, and the test goes on with the index the lookup left.
    int Lib(const std::string& progId) {
        int index = -1;
        EXPECT_TRUE(FindTypeLibInfo(progId, index)) << progId;
        return index;
    }
    // Keeps only the row texts; a test that cares about the Object values has to check them
    // separately.
    static std::vector<std::string> Texts(const TComList& list) {
        std::vector<std::string> r;
        for (const auto& e : list) r.push_back(e.Text);
        return r;
    }
};

TEST_F(ComModelTest, RecordsAndTheProgIdCache) {
    const int widget = Lib("Test.Widget");
    // Test.Gadget names the same library as Test.Widget, and the upper-case spelling must not
    // matter. The record keeps the ProgID that first found it, which is why ProgID below is still
    // Test.Widget.
    EXPECT_EQ(Lib("TEST.GADGET"), widget) << "one file, one record";
    TTypeLibInfo info;
    ASSERT_TRUE(GetTypeLibInfo(widget, info));
    // The model writes this GUID with small letters; the record gives it in capitals.
    EXPECT_EQ(info.LibID, "{ABCDEF01-0000-0000-0000-000000000001}");
    EXPECT_EQ(info.ProgID, "Test.Widget");
    // The info still holds the fields of the call before, so finding them empty shows that a
    // failed call resets the caller's record.
    EXPECT_FALSE(GetTypeLibInfo(widget + 7, info));
    EXPECT_TRUE(info.ProgID.empty() && info.FileName.empty());
    // An unknown ProgID is not cached: once the registry knows it, it is found.
    int index = 3;
    // The index starts at 3 so that the -1 can only have come from the failed lookup.
    EXPECT_FALSE(FindTypeLibInfo("Late.Comer", index));
    EXPECT_EQ(index, -1);
    std::string json = ModelJson(false);
    // The first "Test.Widget" in quotes is the key in the progids object. The new entry goes in
    // ahead of it and brings its own comma, which keeps the document valid.
    json.insert(json.find("\"Test.Widget\""), "\"Late.Comer\": { \"library\": \"TestLib\", \"class\": \"Widget\" },");
    std::string error;
    ASSERT_TRUE(LoadComRegistry(json, error)) << error;
    EXPECT_TRUE(FindTypeLibInfo("Late.Comer", index));
    EXPECT_GE(index, 0);
}

TEST_F(ComModelTest, ReleaseAndReload) {
    std::vector<std::pair<std::string, int>> events;
    std::atomic<int> linkedFreed{0};
    // The expectations below fix the event numbers: 1 comes with a load, 2 with a release. At each
    // load a counted object is hung on the record, so the count shows whether releasing the
    // library also lets go of what was linked to it.
    TypeLibNotify = [&](TTypeLibInfo& info, uint8_t event) {
        events.emplace_back(info.FileName, event);
        if (event == 1)
            info.LinkedObject = std::shared_ptr<void>(new int(1), [&](void* p) {
                delete static_cast<int*>(p);
                ++linkedFreed;
            });
    };
    const int widget = Lib("Test.Widget");
    // HTMLElement is not among the model's ProgIDs; it leads to the MSHTML library, a second
    // record beside the one for test.dll.
    const int html = Lib("HTMLElement");
    EXPECT_NE(html, widget);
    TComList list;
    ListTypeLibTypeMembers(html, "IHTMLElement", list, 0);
    EXPECT_EQ(Texts(list), std::vector<std::string>{"click"});
    // Drops the load events, so that the two entries counted next are the releases alone, one for
    // each library.
    events.clear();
    ReleaseAllTypeLibs();
    EXPECT_EQ(events.size(), 2u);
    for (const auto& e : events) EXPECT_EQ(e.second, 2);
    EXPECT_EQ(linkedFreed, 2);
    TTypeLibInfo info;
    // Without the third argument the call reports the record as it stands. With true, as further
    // down, it loads the library first, so leaving the argument out is what makes the released
    // state visible.
    ASSERT_TRUE(GetTypeLibInfo(widget, info));
    EXPECT_FALSE(info.Loaded);
    // The next lookup gives the same index; using the record loads it again.
    events.clear();
    EXPECT_EQ(Lib("Test.Widget"), widget);
    ASSERT_TRUE(GetTypeLibInfo(widget, info, true));
    EXPECT_TRUE(info.Loaded);
    ASSERT_TRUE(GetTypeLibInfo(html, info, true));
    EXPECT_TRUE(info.Loaded) << "HTMLElement reloads through its interface GUID";
    ASSERT_EQ(events.size(), 2u);
    // The order follows the use: the record of test.dll was asked for first, then that of
    // mshtml.tlb.
    EXPECT_EQ(events[0], std::make_pair(std::string("test.dll"), 1));
    EXPECT_EQ(events[1], std::make_pair(std::string("mshtml.tlb"), 1));
}

TEST_F(ComModelTest, MembersByFlags) {
    const int lib = Lib("Test.Widget");
    struct Case {
        uint32_t Flags;
        std::vector<std::string> Texts;
    };
    std::string many;
    for (int i = 0; i < 63; ++i) many += std::string(i ? ", " : "") + "p" + std::to_string(i);
    // Flags 0 give bare names. 55 is 0x37, that is 0x20, 0x10, 4, 2 and 1: 0x20 keeps members
    // whose result can be an object, so Name, Count, Paint, Run, Many and Größe go, while 4
    // appends the result type. 0x11 is the formatter plus the kind, with parameter names but no
    // types. Name appears once though the model has a get and a put, and the hidden, restricted
    // and nonbrowsable members never appear.
    const Case cases[] = {
        {0, {"Name", "Child", "Any", "Disp", "Unk", "Count", "Paint", "Run", "Many", "Größe"}},
        {55, {"<property|Child> IWidget", "<property|Any> Variant", "<method|Disp> IDispatch", "<method|Unk> IUnknown"}},
        {0x11, {"<property|Name>", "<property|Child>", "<property|Any>", "<method|Disp>", "<method|Unk>",
                "<property|Count>", "<method|Paint> (c, [x])", "<method|Run>", "<method|Many> (" + many + ")",
                "<property|Größe>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Flags);
        TComList list;
        // Widget is a class, so its first interface answers for it. The enumeration Colour stands
        // first in its list and is passed over, IWidget is taken, and IOther's member stays out.
        ListTypeLibTypeMembers(lib, "Widget", list, c.Flags);
        EXPECT_EQ(Texts(list), c.Texts);
        for (const auto& e : list) EXPECT_EQ(e.Object, 1);
    }
    struct Sig {
        uint32_t Flags;
        const char* Text;
    };
    // In a signature 2 adds the parameter types and 4 the result, so 6 gives both. 0x44 leaves
    // just the result. 31 has the kind and formatter bits as well, yet reads the same as 6:
    // neither shows in a signature. An optional parameter stands in square brackets.
    const Sig sigs[] = {{6, "(c: Colour, [x: Integer]): Boolean"}, {0x44, "Boolean"}, {31, "(c: Colour, [x: Integer]): Boolean"},
                        {2, "(c: Colour, [x: Integer])"}, {0, "(c, [x])"}};
    for (const Sig& s : sigs) {
        std::string text;
        GetTypeLibMemberSignature(lib, "IWidget", "Paint", s.Flags, text);
        EXPECT_EQ(text, s.Text) << s.Flags;
    }
    std::string text;
    GetTypeLibMemberSignature(lib, "IWidget", "Hidden1", 0, text);
    EXPECT_TRUE(text.empty()) << "not browsable";
    GetTypeLibMemberSignature(lib, "IWidget", "Many", 0, text);
    EXPECT_EQ(text, "(" + many + ")") << "the name and 63 parameters";
}

TEST_F(ComModelTest, DetailsAndHints) {
    const int lib = Lib("Test.Widget");
    TComList list = {{"kept", 9}};
    // The parameter index counts from 0, so 0 is c of type Colour and the rows are that
    // enumeration's constants. They are appended after the row already in the list, and the
    // formatter receives an empty kind for them.
    EXPECT_TRUE(ListTypeLibMemberDetails(lib, "IWidget", "Paint", 0, list, 11));
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"kept", "const  <|Red>  1", "const  <|Blue>  2"}));
    EXPECT_FALSE(ListTypeLibMemberDetails(lib, "IWidget", "Paint", 2, list, 11)) << "beyond the parameter count";
    // The last parameter kept is p62, so 63 is the first index past the end, although the model
    // lists seventy.
    EXPECT_FALSE(ListTypeLibMemberDetails(lib, "IWidget", "Many", 63, list, 11));

    struct Case {
        const char* Type;
        const char* Member;
        uint8_t Kind;
        const char* Result;
        bool HasParams;
        const char* Hint;
    };
    // ItemKind is 9 for a method and 10 for a property. Run has neither parameters nor a result:
    // its hint ends at the name, without the library's description, and HasParams is still true.
    const Case cases[] = {
        {"IWidget", "Paint", 9, "Boolean", true, "method IWidget.Paint: (c: Colour, [x: Integer]): Boolean - Test objects"},
        {"IWidget", "Count", 10, "Integer", false, "property IWidget.Count: Integer - Test objects"},
        {"IWidget", "Run", 9, "", true, "method IWidget.Run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Member);
        TComMemberDescription d;
        ASSERT_TRUE(DescribeTypeLibMember(lib, c.Type, c.Member, d));
        EXPECT_EQ(d.ItemKind, c.Kind);
        EXPECT_EQ(d.ResultType, c.Result);
        EXPECT_EQ(d.HasParams, c.HasParams);
        EXPECT_EQ(d.Hint, c.Hint);
    }
    // "ITextStream" is looked up through "Scripting.FileSystemObject", whatever the index given.
    ComFixture scripting;
    // This index belongs to the XML library, which is not where ITextStream is found, so a right
    // answer cannot come from the index.
    const int xml = Lib("Msxml2.DOMDocument");
    TComMemberDescription d;
    ASSERT_TRUE(DescribeTypeLibMember(xml, "ITextStream", "ReadLine", d));
    EXPECT_EQ(d.Hint, "method ITextStream.ReadLine: BSTR - Scripting Runtime");
}

TEST_F(ComModelTest, WideFormsAnswerAsTheUtf8Ones) {
    // The two start values differ, so the equality below cannot hold just because neither call
    // wrote its index.
    int a = -1, b = -2;
    ASSERT_TRUE(FindTypeLibInfoW(u"Über.Ding", a));
    ASSERT_TRUE(FindTypeLibInfo("Über.Ding", b));
    EXPECT_EQ(a, b);
    std::u16string name;
    GetTypeLibCoClassNameW(u"Test.Widget", a, name);
    EXPECT_EQ(name, u"Widget");
    TComWideList wide = {{u"stale", 7}};
    ListTypeLibTypeMembersW(a, u"Widget", wide, 0);
    TComList utf8 = {{"kept", 7}};
    ListTypeLibTypeMembers(a, "Widget", utf8, 0);
    ASSERT_EQ(wide.size() + 1, utf8.size()) << "the wide form clears, the UTF-8 form appends";
    EXPECT_EQ(utf8[0].Text, "kept");
    // The UTF-8 list is one row ahead because of the kept entry, hence the i + 1.
    for (size_t i = 0; i < wide.size(); ++i) EXPECT_EQ(com::Utf16ToUtf8(wide[i].Text), utf8[i + 1].Text);
    std::u16string type;
    // The member name has letters outside ASCII, so it matches only if the UTF-16 argument is
    // converted properly on the way in.
    GetTypeLibMemberTypeW(a, u"IWidget", u"Größe", type);
    EXPECT_EQ(type, u"Integer");
    std::u16string sig;
    GetTypeLibMemberSignatureW(a, u"IWidget", u"Paint", 6, sig);
    EXPECT_EQ(sig, u"(c: Colour, [x: Integer]): Boolean");
    std::u16string ns, cls, t;
    ParseWmiMonikerW(u"winmgmts:\\\\srv\\root\\cimv2:Win32_Process.Handle=\"1.2\"", ns, cls, t);
    EXPECT_EQ(ns, u"root\\cimv2");
    EXPECT_EQ(cls, u"Win32_Process");
    EXPECT_EQ(t, u"ISWbemObject");
}

TEST_F(ComModelTest, Monikers) {
    struct Case {
        const char* Moniker;
        const char* NameSpace;
        const char* Class;
        const char* Type;
    };
    // The server name is dropped, slashes become backslashes, and the class ends at the first dot
    // after the namespace's colon. So for Cls.Key="a.b" the class is Cls, and the dot inside the
    // quoted key value plays no part. With nothing after the prefix the type is the services
    // object, not a class object.
    const Case cases[] = {
        {"winmgmts:\\\\srv\\root\\cimv2:Win32_Process.Handle=\"1.2\"", "root\\cimv2", "Win32_Process", "ISWbemObject"},
        {"winmgmts://srv/root/cimv2:Win32_Process.Handle=\"1.2\"", "root\\cimv2", "Win32_Process", "ISWbemObject"},
        {"winmgmts:\\\\srv\\root\\cimv2:Cls.Key=\"a.b\"", "root\\cimv2", "Cls", "ISWbemObject"},
        {"winmgmts:", "", "", "ISWbemServices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Moniker);
        std::string ns, cls, type;
        ParseWmiMoniker(c.Moniker, ns, cls, type);
        EXPECT_EQ(ns, c.NameSpace);
        EXPECT_EQ(cls, c.Class);
        EXPECT_EQ(type, c.Type);
    }
}

TEST_F(ComModelTest, ConnectionsPerThread) {
    int first = -1, second = -1;
    // Letter case and the kind of slash do not make a new namespace: both spellings give index 0.
    EXPECT_TRUE(ConnectWbemNamespace("root\\cimv2", first));
    EXPECT_TRUE(ConnectWbemNamespace("root/CIMV2", second));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    int none;
    EXPECT_FALSE(ConnectWbemNamespace("root\\unknown", none)) << "a namespace the registry lacks";
    // A worker connecting a namespace the main thread never used: its index in the main array.
    int worker = -1;
    // The start values are the opposite of what is expected, so each check fails if the worker
    // never gets as far as writing them.
    size_t listedBefore = 99, listedAfter = 0;
    std::thread([&] {
        TComList list;
        ListWmiClassProperties(0, "Win32_Service", list, 0);
        listedBefore = list.size();
        std::string ns;
        EXPECT_FALSE(GetWbemServices(0, ns)) << "a thread that never connected";
        // The worker gets 1, not an index counted from 0 for itself: the array of namespaces is
        // common to the threads, and only the connections belong to one thread.
        EXPECT_TRUE(ConnectWbemNamespace("root\\extra", worker));
        EXPECT_FALSE(GetWbemServices(5, ns)) << "beyond its array";
        ListWmiClassProperties(worker, "Extra_Class", list, 0);
        listedAfter = list.size();
        // Connections are kept by thread id, so the worker gives up its own before it ends.
        ReleaseWbemConnection(std::this_thread::get_id());
    }).join();
    EXPECT_EQ(listedBefore, 0u);
    EXPECT_EQ(listedAfter, 1u);
    EXPECT_EQ(worker, 1);
    int again = -1;
    EXPECT_TRUE(ConnectWbemNamespace("root\\extra", again));
    EXPECT_EQ(again, 1);
    // The main thread's connections go, its namespaces stay.
    ReleaseWbemConnection(std::this_thread::get_id());
    std::string ns;
    EXPECT_TRUE(GetWbemServices(1, ns));
    // The name comes back with a leading backslash, unlike the form given when connecting.
    EXPECT_EQ(ns, "\\root\\extra");
    std::string sig;
    // 18 is 0x10 and 2. StartService has no input parameters, so only the result is left, taken
    // from its out parameter ReturnValue.
    GetWmiMethodSignature(0, "Win32_Service", "StartService", 18, sig);
    EXPECT_EQ(sig, ": Integer");
}

TEST_F(ComModelTest, ListingsWhileAnotherThreadLoads) {
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    auto lister = [&] {
        int conn;
        // Each lister connects for itself, since a connection made by another thread would not
        // serve it.
        ConnectWbemNamespace("root\\cimv2", conn);
        while (!stop) {
            int lib = -1;
            // Nothing read in this loop is compared with a fixed value, because the loader may
            // replace the registry between any two calls.
            if (FindTypeLibInfo("Test.Widget", lib)) {
                TComList list;
                ListTypeLibTypeMembers(lib, "Widget", list, 0x11);
                std::string text;
                GetTypeLibMemberSignature(lib, "IWidget", "Paint", 6, text);
            }
            TComList wmi;
            ListWmiClassMethods(conn, "Win32_Service", wmi, 23);
            ++rounds;
        }
    };
    std::thread a(lister), b(lister);
    std::thread loader([&] {
        const std::string json = ModelJson(true);
        for (int i = 0; i < 50; ++i) {
            std::string error;
            LoadComRegistry(json, error);
            int x;
            FindTypeLibInfo("Test.Gadget", x);
            // Looks up the second library too, so both records are asked for after every load.
            FindTypeLibInfo("HTMLElement", x);
        }
    });
    for (int i = 0; i < 200; ++i) {
        TComList types;
        ListTypeLibTypes(0, types, 1);
        int lib = -1;
        if (FindTypeLibInfo("Test.Widget", lib)) {
            TComMemberDescription d;
            DescribeTypeLibMember(lib, "IWidget", "Paint", d);
        }
    }
    // The order matters: the listers loop until stop is set, so joining them first would hang, and
    // setting stop before the loader is done would leave later loads without listers beside them.
    loader.join();
    stop = true;
    a.join();
    b.join();
    EXPECT_GT(rounds.load(), 0);
    // One record per file.
    int widget, gadget, html;
    ASSERT_TRUE(FindTypeLibInfo("Test.Widget", widget));
    ASSERT_TRUE(FindTypeLibInfo("Test.Gadget", gadget));
    ASSERT_TRUE(FindTypeLibInfo("HTMLElement", html));
    EXPECT_EQ(widget, gadget);
    EXPECT_NE(widget, html);
    TTypeLibInfo info;
    // The two records hold indexes 0 and 1, so 2 would exist only if the fifty loads had added a
    // duplicate.
    EXPECT_FALSE(GetTypeLibInfo(2, info)) << "two files, two records";
}

}  // namespace
}  // namespace orvik
