/*
 * Feeds Python source to the filler through the fixture's FillPy and inspects the resulting item
 * list. Items refer to their parents by index, so the checks first find a class or function and
 * then use its index to search among its members. The flat list also yields the module's exports
 * and linked files. A second test makes sure that only real module variables appear at the top
 * level.
 */
#include "parsers/python/python_filler.h"

#include "codemodel/items/encoded_texts.h"
#include "codemodel/libraries/lib_data.h"
#include "tests/parsers/python/python_fixture.h"

#include <algorithm>
#include <fstream>

using namespace orvik;
using namespace orvik::test;

namespace {

class PythonFillerTest : public PythonTest {};

TEST_F(PythonFillerTest, NamesReceiversTypesAndExports) {
    const std::string text =
        "_x = 1\n"
        "_y = 'a'\n"
        "__x = 2\n"
        "flag = True\n"
        "off = False\n"
        "class C:\n"
        "    def __init__(self, a):\n"
        "        self.a = a\n"
        "    def m(self):\n"
        "        return 1\n"
        "def make():\n"
        "    if flag:\n"
        "        return 2\n"
        "    return 'text'\n"
        "c = C(1)\n"
        "p = Proxy(None, c)\n";
    IPtr<ILangsFileItems> items = FillPy("mod.py", text);
    struct Flags {
        const char* Name;
        uint32_t Set, Clear;
    };
    // (Every top-level name of a module carries 0x8000 as the library files it.)
    const Flags flags[] = {{"_x", 0x8000, 0x1000}, {"_y", 0x8000, 0x1000}, {"__x", 0x1000, 0},
                           {"__init__", 0x1000, 0x8000}, {"m", 0, 0x9000}};
    for (const Flags& f : flags) {
        SCOPED_TRACE(f.Name);
        int32_t i = Find(items, f.Name);
        ASSERT_GE(i, 0);
        EXPECT_EQ(items->GetItem(i)->Flags & f.Set, f.Set);
        EXPECT_EQ(items->GetItem(i)->Flags & f.Clear, 0u);
    }
    EXPECT_EQ(items->GetItem(Find(items, "flag"))->ValueType, vtBoolean);
    EXPECT_EQ(items->GetItem(Find(items, "off"))->ValueType, vtBoolean);
    const std::string twice = "a = 1\na = 2\n";
    IPtr<ILangsFileItems> two = FillPy("two.py", twice);
    int named = 0;
    for (int32_t i = 0; i < two->Count(); ++i) named += two->GetItem(i)->Name == "a";
    EXPECT_EQ(named, 1) << "two variables of one name at the top level make one item";

    std::string qualified;
    // The class item is filed under its module-qualified name, so that name is built before the
    // search. The plain "C" finds the constructor, a separate function item.
    EncodeModuleQualifiedName("C", items.get(), qualified);
    int32_t cls = Find(items, qualified, ikClass);
    ASSERT_GE(cls, 0);
    int32_t m = Find(items, "m", ikMethod, cls);
    ASSERT_GE(m, 0);
    EXPECT_EQ(items->GetItem(m)->ValueType, vtNumber) << "typed by its first return with a value";
    int32_t self = Find(items, "self", -1, m);
    ASSERT_GE(self, 0);
    EXPECT_EQ(items->GetItem(self)->TypeName, items->GetItem(cls)->Name);
    int32_t make = Find(items, "make", ikFunction);
    ASSERT_GE(make, 0);
    EXPECT_EQ(Find(items, "self", -1, make), -1) << "only methods get a receiver";
    // The return inside the if comes first in the source and decides the type, so make is a number
    // despite the later 'text'.
    EXPECT_EQ(items->GetItem(make)->ValueType, vtNumber);
    EXPECT_EQ(items->GetItem(Find(items, "c"))->TypeName, "C");
    EXPECT_EQ(items->GetItem(Find(items, "p"))->TypeName, "C") << "the type of Proxy's second argument";
    EXPECT_EQ(Find(items, "a", ikProperty), -1) << "an attribute of self adds nothing";
    // The constructor shows the parameters without the receiver.
    EXPECT_EQ(items->GetItem(Find(items, "C", ikFunction))->Params, "(a)");

    // The top-level names are the module's exports.
    TCustomLangLibData* data = items->GetLibData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->HasRootMembers());
    IPtr<ILangsFileItems> memberItems;
    int32_t index;
    EXPECT_TRUE(data->FindExportMember("make", true, memberItems, index));
    // The export lookup must lead to the very item that Find located, not to a copy at another
    // index.
    EXPECT_EQ(index, make);

    // The built-in module's stub is linked.
    const std::string stub = GetPythonLib()->StubDir() + "builtins.d.py";
    bool linked = false;
    for (const TLangsLinkedFileRec& rec : items->GetLinkedFiles())
        linked |= rec.File && rec.File->GetFileName() == stub;
    EXPECT_TRUE(linked) << stub;
}

}  // namespace

namespace {

// The names of a module's top-level items: the siblings of Known, a name that stands there.
std::vector<std::string> TopNames(const IPtr<ILangsFileItems>& items, const std::string& known) {
    std::vector<std::string> names;
    // INT32_MIN stands for "not found yet". If the known name is missing, it stays the parent to
    // match and the list comes out empty unless an item really has that parent.
    int32_t parent = INT32_MIN;
    for (int32_t i = 0; i < items->Count() && parent == INT32_MIN; ++i)
        if (items->GetItem(i)->Name == known) parent = items->GetItem(i)->ParentIndex;
    for (int32_t i = 0; i < items->Count(); ++i)
        if (items->GetItem(i)->ParentIndex == parent) names.push_back(items->GetItem(i)->Name);
    return names;
}

TEST_F(PythonFillerTest, KeywordArgumentsAreNoModuleVariables) {
    // The keyword arguments stand on lines of their own and look like assignments. LIMIT, after
    // the closing bracket, shows that real variables are picked up again.
    IPtr<ILangsFileItems> items =
        FillPy("mod.py", "_enc = dict(\n    skipkeys=False,\n    allow_nan=True,\n)\nLIMIT = 5\n");
    EXPECT_EQ(TopNames(items, "_enc"), (std::vector<std::string>{"_enc", "LIMIT"}));

    const std::string json = "/usr/lib/python3.11/json/__init__.py";
    // This part depends on the machine: without this Python version's json module at that path the
    // test fails here.
    std::ifstream in(json, std::ios::binary);
    ASSERT_TRUE(in) << "python3's json module is missing: " << json;
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    IPtr<ILangsFileItems> real = FillPy("json_copy.py", source);
    const auto names = TopNames(real, "dumps");
    // Finding dumps guards the loop below, which would pass trivially on an empty list.
    EXPECT_NE(std::find(names.begin(), names.end(), "dumps"), names.end());
    for (const char* kw : {"allow_nan", "skipkeys", "check_circular", "object_hook"})
        EXPECT_EQ(std::find(names.begin(), names.end(), kw), names.end()) << kw;
}

}  // namespace
