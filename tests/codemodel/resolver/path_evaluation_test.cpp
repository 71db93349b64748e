/*
 * Checks what type an expression before the caret evaluates to, segment by segment. The fixture
 * keeps script classes in one file linked to the main file, and each test adds its own items to
 * the main file. The segments go into DefInfo, EvaluateCaretPath turns them into a path and
 * evaluates it, and the type, library index and chooser mark are read from the context's current
 * record. The COM tests add a type library, so that members can be typed by it rather than by
 * items of the code model.
 */
#include "codemodel/resolver/path_evaluation.h"

#include <stdexcept>

#include "codemodel/store/file_items_store.h"

#include "codemodel/resolver/com_members.h"
#include "codemodel/resolver/member_lookup.h"
#include "resolver_fixture.h"

#include "../../support/com_fixture.h"
#include "platform/com/type_libraries.h"
#include "platform/com/wmi_classes.h"

namespace orvik::test {
namespace {

// Supplies the main file, a linked file of basic script classes, and a helper that feeds an
// expression to the evaluator.
class PathEvaluationTest : public ResolverTest {
protected:
    void SetUp() override {
        ResolverTest::SetUp();
        Defs = NewFile("/t/defs.js");
        for (const char* name : {"String", "RegExp", "Array", "Object", "HTMLElement", "Number", "Boolean"}) {
            int32_t cls = Add(Defs, name, ikClass);
            // Gives each class one method, such as "ofString", so that none of them is an empty
            // type.
            Add(Defs, std::string("of") + name, ikMethod, cls);
        }
        Main = NewFile("/t/main.js");
        Link(Main, Defs);
    }
    // Evaluates Segments (name, bracket) as the object before the caret.
    bool EvaluateObject(TLangsItemInfo& ii, const std::vector<std::pair<std::string, char>>& segments,
                        uint32_t flags = 0) {
        // Clears the segments of an earlier call, since tests evaluate several expressions on one
        // context and AddObject only appends.
        ClearDefInfo(ii.DefInfo);
        // All segments but the last go into the list; the last becomes ObjectName. For
        // fso.GetFolder(...).Files the list holds "fso" and "GetFolder" with its bracket, and
        // ObjectName is "Files". At least one segment must be given, because back() needs one.
        for (size_t i = 0; i + 1 < segments.size(); ++i)
            ii.DefInfo.Segments.AddObject(segments[i].first, IntToObj(segments[i].second));
        ii.DefInfo.ObjectName = segments.back().first;
        ii.DefInfo.PrevBracket = segments.back().second;
        return EvaluateCaretPath(ii, 0, 0, flags);
    }
    IPtr<ILangsFile> Defs, Main;
};

TEST_F(PathEvaluationTest, JavaScriptLiteralsAndIndexing) {
    // Used with and without an index: arr followed by '[' evaluates to String, the plain name to
    // Array.
    Add(Main, "arr", ikVar, -1, 0, "Array");
    auto ii = Info(Main);
    struct Case {
        const char* object;
        char bracket;
        const char* type;
    } cases[] = {
        {"\"abc\"", 0, "String"}, {"/x/", 0, "RegExp"}, {"[1,2]", 0, "Array"},
        {"{}", 0, "Object"},      {"arr", '[', "String"}, {"arr", 0, "Array"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(EvaluateObject(*ii, {{c.object, c.bracket}})) << c.object;
        EXPECT_EQ(ii->CurLocate->TypeName, c.type) << c.object;
        EXPECT_EQ(ii->ResolveDepth, 0);
    }
    // the literal rules are JavaScript's
    IPtr<ILangsFile> vbs = NewFile("/t/main.vbs", 5);
    // The class file is linked here too, so the failure below is due to the language and not to a
    // missing String class.
    Link(vbs, Defs);
    auto vi = Info(vbs);
    EXPECT_FALSE(EvaluateObject(*vi, {{"\"abc\"", 0}}));
}

TEST_F(PathEvaluationTest, IndexedHtmlCollectionInHtmlHostFile) {
    Add(Main, "forms", ikProperty, -1, 0, "HTMLCollection");
    int32_t coll = Add(Defs, "HTMLCollection", ikClass);
    Add(Defs, "item", ikMethod, coll);
    // The host kind makes the difference: with 1 an indexed collection gives HTMLElement and marks
    // the chooser, with 0 the same expression keeps the type HTMLCollection.
    Main->SetHostKind(1);
    auto ii = Info(Main);
    EXPECT_TRUE(EvaluateObject(*ii, {{"forms", '['}}));
    EXPECT_EQ(ii->CurLocate->TypeName, "HTMLElement");
    EXPECT_TRUE(ii->CurLocate->Chooser);
    Main->SetHostKind(0);
    EXPECT_TRUE(EvaluateObject(*ii, {{"forms", '['}}));
    EXPECT_EQ(ii->CurLocate->TypeName, "HTMLCollection");
}

TEST_F(PathEvaluationTest, TypeFoundNowhereSetsTheChooserAtTheTargetOnly) {
    int32_t cls = Add(Main, "Obj", ikClass);
    // The method's type "Zork" exists in neither file, so its result cannot be evaluated any
    // further.
    int32_t m = Add(Main, "make", ikMethod, cls, 0, "Zork");
    Rec(Main, m)->Params = "()";
    Add(Main, "o", ikVar, -1, 0, "Obj");
    auto ii = Info(Main);
    EXPECT_FALSE(EvaluateObject(*ii, {{"o", 0}, {"make", '('}}));
    EXPECT_TRUE(ii->CurLocate->Chooser);
    // With "make" no longer last, its unknown type still fails the evaluation, but the chooser
    // mark and Text1 must not be left over from it.
    EXPECT_FALSE(EvaluateObject(*ii, {{"o", 0}, {"make", '('}, {"next", 0}}));
    EXPECT_FALSE(ii->CurLocate->Chooser);
    EXPECT_TRUE(ii->CurLocate->Text1.empty());
    // as the completion target the member needs no type
    EXPECT_TRUE(EvaluateObject(*ii, {{"o", 0}, {"make", '('}}, epTarget));
}

TEST_F(PathEvaluationTest, PresetTypeDecidesAndDepthLimit) {
    auto ii = Info(Main);
    // A preset type is taken without any segments in the path. "String" resolves to a class, while
    // "Nowhere" fails because neither a class nor a library index backs it.
    ii->DefInfo.PresetType = "String";
    EXPECT_TRUE(EvaluatePath(*ii, 0));
    EXPECT_EQ(LocatedName(*ii), "String");
    ii->DefInfo.PresetType = "Nowhere";
    EXPECT_FALSE(EvaluatePath(*ii, 0));
    ii->DefInfo.PresetType = "IFolder";
    // With a library index the name needs no class: type name and index are passed on to the
    // record as they are.
    ii->DefInfo.PresetTypeLib = 3;
    EXPECT_TRUE(EvaluatePath(*ii, 0));
    EXPECT_EQ(ii->CurLocate->TypeName, "IFolder");
    EXPECT_EQ(ii->CurLocate->TypeIndex, 3);
    ii->DefInfo.PresetType.clear();
    // The limit is reached at 4, where even a simple variable is refused, while 3 still evaluates.
    // In both cases the counter comes back as it was.
    ii->ResolveDepth = 4;
    Add(Main, "x", ikVar, -1, 0, "String");
    ii->Path->InsertSegment("x", "", -1, 0);
    // Drops the type that the preset left in the record, so that the refusal is judged from a
    // clean start.
    ClearLangsLocateRec(*ii->CurLocate);
    EXPECT_FALSE(EvaluatePath(*ii, 0));
    EXPECT_EQ(ii->ResolveDepth, 4);
    ii->ResolveDepth = 3;
    EXPECT_TRUE(EvaluatePath(*ii, 0));
    EXPECT_EQ(ii->ResolveDepth, 3);
}

class ComPathTest : public PathEvaluationTest {
protected:
    void SetUp() override {
        PathEvaluationTest::SetUp();
        // Looks up the library index by the object's registered name. A fatal failure here keeps
        // the test body from running with Lib still at -1.
        ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", Lib));
    }
    int32_t AddFso(const IPtr<ILangsFile>& f) {
        int32_t fso = Add(f, "fso", ikVar, -1, 0, "FileSystemObject");
        // The type name alone does not say where the type comes from; the index ties the variable
        // to the library.
        Rec(f, fso)->SetTypeIndex(Lib);
        return fso;
    }
    // As a member it is constructed before SetUp runs, so the library can be looked up there, and
    // it lasts until the test object is destroyed.
    ComFixture Com;
    int Lib = -1;
};

TEST_F(ComPathTest, MembersTypedByTheLibrary) {
    AddFso(Main);
    auto ii = Info(Main);
    // The chain runs from fso to GetFolder, which gives IFolder, and on to Files, which gives
    // IFileCollection.
    EXPECT_TRUE(EvaluateObject(*ii, {{"fso", 0}, {"GetFolder", '('}, {"Files", 0}}));
    EXPECT_EQ(ii->CurLocate->TypeName, "IFileCollection");
    EXPECT_EQ(ii->CurLocate->TypeIndex, Lib);
    // A member from a library has no item in the code model, so Rec stays null; Text1 names the
    // type that owned the last member.
    EXPECT_EQ(ii->CurLocate->Rec, nullptr);
    EXPECT_EQ(ii->CurLocate->Text1, "IFolder");
    std::string item;
    // Works from the record just filled: the collection type found for Files leads to the type of
    // its elements.
    GetCollectionItemType(*ii, item);
    EXPECT_EQ(item, "IFile");
    struct Case {
        const char* member;
        // Of these five only GetFolder ends in a type that an expression can continue with; the
        // others must fail.
        bool ok;
    } cases[] = {{"Nope", false}, {"Drives", false}, {"Anything", false}, {"Nothing", false}, {"GetFolder", true}};
    for (const Case& c : cases)
        EXPECT_EQ(EvaluateObject(*ii, {{"fso", 0}, {c.member, 0}}), c.ok) << c.member;
}

TEST_F(ComPathTest, ScriptTypesOfComMembers) {
    AddFso(Main);
    auto ii = Info(Main);
    EXPECT_TRUE(EvaluateObject(*ii, {{"fso", 0}, {"GetFolder", '('}, {"Path", 0}}));
    EXPECT_EQ(ii->CurLocate->TypeName, "String");  // "STRING" in JavaScript
    // Once mapped to the script's own String the value no longer belongs to the library, hence -1.
    // "Name" below stays a BSTR and keeps its index.
    EXPECT_EQ(ii->CurLocate->TypeIndex, -1);
    EXPECT_EQ(LocatedName(*ii), "String");
    EXPECT_TRUE(EvaluateObject(*ii, {{"fso", 0}, {"GetFolder", '('}, {"Size", 0}}));
    EXPECT_EQ(ii->CurLocate->TypeName, "Number");
    EXPECT_TRUE(EvaluateObject(*ii, {{"fso", 0}, {"GetFolder", '('}, {"Name", 0}}));
    EXPECT_EQ(ii->CurLocate->TypeName, "BSTR");  // stays a COM value
    EXPECT_EQ(ii->CurLocate->TypeIndex, Lib);
    IPtr<ILangsFile> vbs = NewFile("/t/com.vbs", 5);
    AddFso(vbs);
    auto vi = Info(vbs);
    EXPECT_TRUE(EvaluateObject(*vi, {{"fso", 0}, {"GetFolder", '('}, {"Path", 0}}));
    // In a file of kind 5 the same member keeps the library's type name and index instead of
    // becoming a script class.
    EXPECT_EQ(vi->CurLocate->TypeName, "STRING");
    EXPECT_EQ(vi->CurLocate->TypeIndex, Lib);
}

TEST_F(ComPathTest, WellKnownTypeNames) {
    EXPECT_EQ(MapProgIdToTypeLib("ITextStream"), Lib);
    // The name is matched without regard to case; names that do not lead to a library, the empty
    // one included, give -1.
    EXPECT_EQ(MapProgIdToTypeLib("itextstream"), Lib);
    EXPECT_EQ(MapProgIdToTypeLib("XMLHttpRequest"), -1);
    EXPECT_EQ(MapProgIdToTypeLib("XmlDocument"), -1);
    EXPECT_EQ(MapProgIdToTypeLib("HTMLStyle"), -1);
    EXPECT_EQ(MapProgIdToTypeLib(""), -1);
    // a text stream typed by name continues in its library
    int32_t ts = Add(Main, "ts", ikVar, -1, 0, "ITextStream");
    auto ii = Info(Main);
    EXPECT_TRUE(EvaluateObject(*ii, {{"ts", 0}, {"ReadLine", '('}}));
    EXPECT_EQ(ii->CurLocate->TypeName, "BSTR");
    EXPECT_EQ(Rec(Main, ts)->TypeIndex(), Lib);  // the item received its library
    // a code-model class of that name without the member: the member comes from the library
    int32_t cls = Add(Main, "ITextStream", ikClass);
    // The class has "Close" but not "ReadLine", which forces the evaluation to turn to the library
    // for the missing member.
    Add(Main, "Close", ikMethod, cls);
    EXPECT_TRUE(EvaluateObject(*ii, {{"ITextStream", 0}, {"ReadLine", '('}}));
    EXPECT_EQ(ii->CurLocate->TypeName, "BSTR");
    ClearComRegistry();
    // With the registry emptied the same name no longer maps, so the mapping depends on what is
    // registered and not on a fixed answer.
    EXPECT_EQ(MapProgIdToTypeLib("ITextStream"), -1);
}

TEST_F(ComPathTest, WmiMemberOfAComValue) {
    int wbem;
    ASSERT_TRUE(FindTypeLibInfo("WbemScripting.SWbemLocator", wbem));
    int ns;
    ASSERT_TRUE(ConnectWbemNamespace("root\\cimv2", ns));
    auto ii = Info(Main);
    TLangsLocateRec& loc = *ii->CurLocate;
    loc.TypeIndex = wbem;
    loc.TypeName = "ISWbemObject";
    // The reference is the namespace index plus one, which leaves 0 free for "no namespace". With
    // 0, further down, "Name" can no longer be found.
    loc.ObjectRef = uint32_t(ns + 1);
    // The object path names the class Win32_Process, which is where a member such as "Name" comes
    // from when the interface does not supply it.
    loc.AliasText = "Win32_Process.Handle='1'";
    EXPECT_TRUE(LookupTypeLibMember(*ii, "ISWbemObject", "Name"));
    EXPECT_EQ(loc.TypeName, "String");
    EXPECT_EQ(loc.Text1, "ISWbemObject");
    // The lookup overwrote TypeName with the member's type, so the owner type is put back before
    // the next one.
    loc.TypeName = "ISWbemObject";
    EXPECT_TRUE(LookupTypeLibMember(*ii, "ISWbemObject", "Path_"));
    EXPECT_EQ(loc.TypeName, "ISWbemObjectPath");
    EXPECT_FALSE(LookupTypeLibMember(*ii, "ISWbemObject", "Owner"));  // no type
    loc.ObjectRef = 0;
    EXPECT_FALSE(LookupTypeLibMember(*ii, "ISWbemObject", "Name"));
    // hints through the context
    LocateWmiClassMember(ns, *ii, "Win32_Process", "Terminate");
    EXPECT_EQ(ii->ItemKind, 9);
    EXPECT_TRUE(ii->HasParams);
    // This call reports through the context's text fields: the return type goes to ResolverText3
    // and the help text to ResolverText2.
    ResolveTypeLibMember(*ii, "IFileSystem3", "GetFolder", Lib);
    EXPECT_EQ(ii->ResolverText3, "IFolder");
    EXPECT_EQ(ii->ResolverText2, "Gets a folder.");
}

TEST_F(PathEvaluationTest, PrototypeAndUntypedMembers) {
    int32_t cls = Add(Main, "Point", ikClass);
    Add(Main, "x", ikProperty, cls);
    int32_t bag = Add(Main, "bag", ikVar);
    Add(Main, "inner", ikSub, bag);
    auto ii = Info(Main);
    // The prototype of a class evaluates to the class itself, although the class has no member of
    // that name.
    EXPECT_TRUE(EvaluateObject(*ii, {{"Point", 0}, {"prototype", 0}}));
    EXPECT_EQ(ii->CurLocate->TypeName, "Point");
    // flag 0x4 (a constructor function) gives its own name, any other owner its type name
    Add(Main, "Car", ikFunction, -1, ifInterface);
    Add(Main, "pt", ikVar, -1, 0, "Point");
    EXPECT_TRUE(EvaluateObject(*ii, {{"Car", 0}, {"prototype", 0}}));
    EXPECT_EQ(ii->CurLocate->TypeName, "Car");
    EXPECT_TRUE(EvaluateObject(*ii, {{"pt", 0}, {"prototype", 0}}));
    EXPECT_EQ(ii->CurLocate->TypeName, "Point");
    // a member without a type that is no class member: its own children are its members
    EXPECT_TRUE(EvaluateObject(*ii, {{"bag", 0}, {"inner", 0}}));
    // "_" stands in for the type name when a member has none.
    EXPECT_EQ(ii->CurLocate->TypeName, "_");
    EXPECT_TRUE(ii->CurLocate->Chooser);
}

TEST_F(PathEvaluationTest, ValueRuleOnTheFirstSegment) {
    int32_t shape = Add(Main, "Shape", ikClass);
    Add(Main, "area", ikMethod, shape);
    Add(Main, "st", ikVar, -1, 0x40, "Shape");  // a static of a With block: the type is uncertain
    Add(Main, "typed", ikVar, -1, 0, "Shape");
    Add(Main, "bare", ikVar);
    int32_t full = Add(Main, "full", ikVar);
    // This child is the only difference between "full" and "bare", and it is what keeps the
    // chooser from being marked for "full".
    Add(Main, "part", ikVar, full);
    auto ii = Info(Main);
    struct Case {
        const char* name;
        char bracket;
        bool ok;
        bool chooser;
    } cases[] = {
        {"st", 0, true, true},       // flag 0x40 marks the chooser
        {"typed", 0, true, false},   // a type name is accepted
        {"bare", 0, true, true},     // a value without type or members
        {"full", 0, true, false},    // a value without type, with members of its own
        {"bare", '(', false, true},  // called, no value: refused, chooser offered
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EvaluateObject(*ii, {{c.name, c.bracket}}), c.ok) << c.name << c.bracket;
        EXPECT_EQ(ii->CurLocate->Chooser, c.chooser) << c.name << c.bracket;
    }
    // a second segment clears the mark the first one set
    EXPECT_TRUE(EvaluateObject(*ii, {{"st", 0}, {"area", '('}}, epTarget));
    EXPECT_FALSE(ii->CurLocate->Chooser);
    // not the target: an untyped class member is refused and the evaluation fails
    EXPECT_FALSE(EvaluateObject(*ii, {{"st", 0}, {"area", '('}}));
}

TEST_F(PathEvaluationTest, AnErrorDuringTheEvaluationIsCaught) {
    // Flag 0x80 sends the evaluation through CallResultObjectResolver, the hook that is made to
    // throw below.
    int32_t made = Add(Main, "made", ikVar, -1, 0x80, "Shape");  // an object made by a call
    (void)made;
    // The hook is shared by the whole program, so the old one is kept and put back at the end. The
    // checks in between are EXPECTs, which do not leave the test early.
    TCallResultObjectResolver saved = CallResultObjectResolver;
    CallResultObjectResolver = [](TLangsItemInfo&) -> bool { throw std::runtime_error("call result failed"); };
    auto ii = Info(Main);
    int32_t depth = ii->ResolveDepth;
    // The exception must not come out of the evaluation: it becomes a plain false, with the record
    // cleared and the depth counter back at its old value.
    EXPECT_FALSE(EvaluateObject(*ii, {{"made", 0}, {"area", 0}}));
    EXPECT_EQ(ii->CurLocate->Scope, -1);
    EXPECT_TRUE(ii->CurLocate->TypeName.empty());
    EXPECT_EQ(ii->ResolveDepth, depth);
    CallResultObjectResolver = saved;
}

TEST_F(PathEvaluationTest, CallMadeObjectReadsItsOwnSegment) {
    int32_t shape = Add(Main, "Shape", ikClass);
    Add(Main, "area", ikMethod, shape);
    Add(Main, "make", ikFunction, -1, 0x80);  // returns an object chosen by its argument
    TCallResultObjectResolver saved = CallResultObjectResolver;
    std::string seenArgs;
    // Starts at a value that is neither the expected segment 0 nor the resting index -1, so a hook
    // that was never called shows up.
    int32_t seenIndex = -5;
    CallResultObjectResolver = [&](TLangsItemInfo& ii) {
        // While the hook runs, Path->Index must name the segment being evaluated, for this is how
        // the hook finds the arguments of its own call.
        seenIndex = ii.Path->Index;
        ii.Path->GetSegmentArgs(seenIndex, seenArgs);
        ii.CurLocate->TypeName = seenArgs == "\"Shape\"" ? "Shape" : "";
        return !ii.CurLocate->TypeName.empty();
    };
    auto ii = Info(Main);
    ii->LineText = "make(\"Shape\").area(1)";
    ClearDefInfo(ii->DefInfo);
    ii->DefInfo.Segments.AddObject("make", IntToObj('('));
    // Positions count from 1 and name the opening bracket: in make("Shape").area(1) these are 5
    // for make and 19 for area.
    ii->DefInfo.DotPositions = {5};
    ii->DefInfo.ObjectName = "area";
    ii->DefInfo.PrevBracket = '(';
    ii->DefInfo.PrevBracketPos = 19;
    EXPECT_TRUE(EvaluateCaretPath(*ii, 0, 0, epTarget));
    EXPECT_EQ(seenIndex, 0);
    EXPECT_EQ(seenArgs, "\"Shape\"");
    EXPECT_EQ(ii->Path->Index, -1);  // put back after the call
    CallResultObjectResolver = saved;
}

TEST_F(PathEvaluationTest, MoveAndCopyChildren) {
    int32_t from = Add(Main, "from", ikVar);
    int32_t to = Add(Main, "to", ikVar);
    int32_t c1 = Add(Main, "c1", ikVar, from);
    int32_t c2 = Add(Main, "c2", ikVar, from);
    int32_t c3 = Add(Main, "c3", ikVar, from);
    // The two numbers are what the move below filters on: c1 has 2 and 5, c2 has 2 and 6, c3 has 3
    // and 5.
    SetItemDefinition(*Rec(Main, c1), 2, 5, false, "");
    SetItemDefinition(*Rec(Main, c2), 2, 6, false, "");
    SetItemDefinition(*Rec(Main, c3), 3, 5, false, "");
    TCustomLangOpts* opts = OptsOf(Main);
    auto members = [&](int32_t index) { return GetSortedChildIndexes(Rec(Main, index)->Members, Items(Main).get(), true); };
    // The filter is given in the opposite order, 5 and then 2, and a child must match both. That
    // leaves c1 alone, which also gets its new parent.
    MoveChildItems(Items(Main).get(), from, to, 5, 2, opts);
    EXPECT_EQ(members(to), TIntArray{c1});
    EXPECT_EQ(members(from), (TIntArray{c2, c3}));
    EXPECT_EQ(Rec(Main, c1)->ParentIndex, to);
    // With -1 and 0 nothing is filtered out. The children are then listed under both items, but
    // ParentIndex can name only one and points to the new parent.
    CopyChildItems(Items(Main).get(), from, to, -1, 0, opts);
    EXPECT_EQ(members(to), (TIntArray{c1, c2, c3}));
    EXPECT_EQ(members(from), (TIntArray{c2, c3}));
    EXPECT_EQ(Rec(Main, c2)->ParentIndex, to);
    MoveChildItems(Items(Main).get(), from, 9999, -1, 0, opts);  // out of range: nothing
    // A source of -1 is ignored just as the target beyond the end was, and the lists stay as they
    // are.
    MoveChildItems(Items(Main).get(), -1, to, -1, 0, opts);
    EXPECT_EQ(members(from), (TIntArray{c2, c3}));
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

TEST_F(PathEvaluationTest, AssignmentCallAndWithModes) {
    int32_t cls = Add(Main, "Shape", ikClass);
    Add(Main, "area", ikMethod, cls);
    Add(Main, "s", ikVar, -1, 0, "Shape");
    int32_t holder = Add(Main, "holder", ikVar, -1, 0, "Shape");
    auto ii = Info(Main);
    ClearDefInfo(ii->DefInfo);
    // The second argument of EvaluateCaretPath chooses the source: 1 evaluates the object assigned
    // to, 2 the open call at CallDepth, and 3 the With object at the caret.
    ii->DefInfo.AssignObject = "s";
    EXPECT_TRUE(EvaluateCaretPath(*ii, 1, 0, 0));
    EXPECT_EQ(ii->CurLocate->TypeName, "Shape");
    ClearDefInfo(ii->DefInfo);
    ii->DefInfo.CallStack[0].ObjectName = "s";
    ii->DefInfo.CallDepth = 0;
    EXPECT_TRUE(EvaluateCaretPath(*ii, 2, 0, 0));
    EXPECT_EQ(ii->CurLocate->TypeName, "Shape");
    // The stack was filled only at 0, so a depth of 5 must be refused rather than evaluated.
    ii->DefInfo.CallDepth = 5;  // no such call
    EXPECT_FALSE(EvaluateCaretPath(*ii, 2, 0, 0));
    // mode 3: the object of the With block at the caret
    int32_t with = Add(Main, "with", ikAlias);
    MakeItemAliasByIndex(Items(Main).get(), *Rec(Main, with), holder, Items(Main));
    Items(Main)->AddScopeRange(-1, with, 6, nullptr, 0, 100, 200, nullptr);
    // The caret decides in mode 3: 150 lies inside the block from 100 to 200, while 20 lies
    // outside and gives false.
    ii->MoveTo(150);
    EXPECT_TRUE(EvaluateCaretPath(*ii, 3, 0, 0));
    EXPECT_EQ(ii->CurLocate->ItemIndex, holder);
    ii->MoveTo(20);
    EXPECT_FALSE(EvaluateCaretPath(*ii, 3, 0, 0));
}

TEST_F(PathEvaluationTest, SegmentArgumentsComeFromTheStatement) {
    int32_t fn = Add(Main, "get", ikFunction, -1, 0, "String");
    Rec(Main, fn)->Params = "(a)";
    auto ii = Info(Main);
    ClearDefInfo(ii->DefInfo);
    ii->LineText = "get(1, 2).x";
    ii->DefInfo.ObjectName = "get";
    ii->DefInfo.PrevBracket = '(';
    // Counted from 1, the bracket in "get(1, 2).x" is at 4. From there the arguments are cut out
    // of the line as "1, 2".
    ii->DefInfo.PrevBracketPos = 4;
    EXPECT_TRUE(EvaluateCaretPath(*ii, 0, 0, 0));
    std::string args;
    ii->Path->GetSegmentArgs(0, args);
    EXPECT_EQ(args, "1, 2");
    EXPECT_EQ(ii->CurLocate->TypeName, "String");
    // the segments of an open call take theirs the same way
    ClearDefInfo(ii->DefInfo);
    ii->LineText = "get(3, 4).x(";
    TLangsParamsInf& call = ii->DefInfo.CallStack[0];
    // An open call stores its segments as text: the names, the bracket indexes and the positions
    // each have a string of their own.
    call.SegmentsText = "get";
    call.BracketIndexes = "0";
    call.DotPositionsText = "4";
    call.ObjectName = "x";
    ii->DefInfo.CallDepth = 0;
    // The result is not checked, because only the path that was built matters: it must hold "get"
    // and "x", with the arguments on the first.
    EvaluateCaretPath(*ii, 2, 0, 0);
    ASSERT_EQ(ii->Path->SegmentCount(), 2);
    ii->Path->GetSegmentArgs(0, args);
    EXPECT_EQ(args, "3, 4");
}

TEST_F(PathEvaluationTest, ContextNamesAndResolvingElsewhere) {
    int32_t cls = Add(Main, "Shape", ikClass);
    int32_t area = Add(Main, "area", ikMethod, cls);
    int32_t color = Add(Main, "color", ikProperty, cls);
    int32_t al = Add(Main, "al", ikAlias);
    MakeItemAliasByIndex(Items(Main).get(), *Rec(Main, al), area, Items(Main));
    auto ii = Info(Main);
    ClearDefInfo(ii->DefInfo);
    ii->DefInfo.AssignName = "color";
    ii->DefInfo.CallStack[0].CallName = "area";
    ii->DefInfo.Word = "area";
    ii->DefInfo.Bracket = '(';
    struct Case {
        // Chooses the name to look for: 1 takes AssignName, 2 the CallName of the open call, and 0
        // the word at the caret.
        uint8_t which;
        int32_t index;
    } cases[] = {{1, color}, {2, area}, {0, area}};
    for (const Case& c : cases) {
        // The previous case left the record on a member, so the class is set again as the owner to
        // search.
        SetItemRef(*ii->CurLocate, cls, Items(Main), 0);
        EXPECT_TRUE(LocateContextName(*ii, c.which)) << int(c.which);
        EXPECT_EQ(ii->CurLocate->ItemIndex, c.index);
        EXPECT_FALSE(ii->Path->ResolverMark);
    }
    SetItemRef(*ii->CurLocate, cls, Items(Main), 0);
    int32_t index;
    IPtr<ILangsFileItems> items;
    // The alias is resolved to the method it points at, and the answer comes back through index
    // and items, not through the context's record.
    EXPECT_TRUE(ResolveItemElsewhere(Rec(Main, al), *ii, 0, index, items));
    EXPECT_EQ(index, area);
    EXPECT_EQ(items.get(), Items(Main).get());
    EXPECT_EQ(ii->CurLocate->ItemIndex, cls);  // the context's record is untouched
}

TEST_F(PathEvaluationTest, DeclarationLookupPassesOverDeclarationOnlyMembers) {
    int32_t cls = Add(Main, "K", ikClass);
    int32_t decl = Add(Main, "m", ikMethod, cls, 0x100000);
    // The declaration starts at 12 and the caret is at 10, a distance of 2, which lies within the
    // 5 characters that set the flag below.
    Rec(Main, decl)->StartPos = 12;
    auto ii = Info(Main, 10);
    SetItemRef(*ii->CurLocate, cls, Items(Main), 0);
    ii->Path->ResolverMode = true;
    EXPECT_FALSE(LocateName(*ii, "m", true));
    // The lookup fails but remembers the declaration it passed over, with its index and position
    // in ItemRec.First.
    EXPECT_EQ(ii->ItemRec.First.ItemIndex, decl);
    EXPECT_EQ(ii->ItemRec.First.Pos, 12);
    EXPECT_TRUE(ii->ItemRec.Flag);  // within 5 characters of the caret
    ii->Path->ResolverMode = false;
    EXPECT_TRUE(LocateName(*ii, "m", true));
}

}  // namespace
}  // namespace orvik::test
