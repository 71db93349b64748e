// Member listing: the gate of every listed item, the entries' records, the walks along class
// chains and class names (cycles end), scope names with shadowing and used marks, the type chooser.
#include "codemodel/listing/member_listing.h"
#include "codemodel/listing/name_listing.h"

#include "codemodel/completion/completion_type_data.h"
#include "codemodel/items/completion_filters.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "tests/codemodel/listing/listing_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvik;
using namespace orvik::test;

namespace {

// Each test builds small file models in memory, puts either an item into CurLocate or a caret
// position into a TLangsItemInfo, runs one listing call and reads the request back. Without a
// TargetList the names land in request.List(). Tests that look at an entry's stored item set
// TargetList to a TEntryDataList, whose records keep the store and index. Walks borrow CurLocate
// and the caret position while they run, so several tests also check that both are back
// afterwards.
class MemberListingTest : public ListingTest {};

// Adds one item from the main file and one from a linked file by hand, then reads both the entry's
// object and its record. The two must agree on the file, because the object gives only a file
// index while the record refers to the store itself.
TEST_F(MemberListingTest, EntriesCarryTheirItemsIndexAndFileObject) {
    IPtr<ILangsFile> main = NewFile("/t/main.js");
    IPtr<ILangsFile> lib = NewFile("/t/lib.js");
    int32_t own = Add(main, "own", ikVar);
    int32_t shared = Add(lib, "shared", ikFunction);
    Link(main, lib);
    auto ii = Info(main);
    // The list is declared before the request that points to it, so it is destroyed after the
    // request.
    TEntryDataList list;
    TCodeCompletionRec request;
    request.TargetList = &list;
    EXPECT_TRUE(AddCompletionCodeItem(*ii, request, Items(main), own, 0, false));
    EXPECT_TRUE(AddCompletionCodeItem(*ii, request, Items(lib), shared, 1, true));
    // Index 999 has no item behind it: the call returns false and adds no entry, which the count
    // of 2 below confirms.
    EXPECT_FALSE(AddCompletionCodeItem(*ii, request, Items(lib), 999, 1, true));
    ASSERT_EQ(list.Count(), 2);
    // The object is 1000 plus the file index passed to the call: 0 gives 1000 for the main file, 1
    // gives 1001 for the linked one.
    EXPECT_EQ(ObjToInt(list.GetObject(0)), 1000);
    EXPECT_EQ(ObjToInt(list.GetObject(1)), 1001);
    auto* first = CompletionListData(&list, 0);
    auto* second = CompletionListData(&list, 1);
    // An assertion rather than an expectation, since both pointers are dereferenced in the lines
    // that follow.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Items, Items(main));
    EXPECT_EQ(first->Index, own);
    EXPECT_EQ(second->Items, Items(lib));
    EXPECT_EQ(second->Index, shared);
    // A function without stored parameters still shows "()" in the type part of the fixture's
    // "kind|name|type" text.
    EXPECT_EQ(list.Get(1), "function|shared|()");
    // The entry holds its own reference to the store.
    IPtr<ILangsFileItems> held = second->Items;
    EXPECT_EQ(held, Items(lib));
}

// Runs the gate row by row. Items with special flags come in pairs where possible, one row refused
// and one accepted, so that a row shows which argument or request field decides.
TEST_F(MemberListingTest, TheGateLeavesOutPrivateExcludedAndOtherValueTypes) {
    IPtr<ILangsFile> main = NewFile("/t/main.js");
    IPtr<ILangsFile> lib = NewFile("/t/lib.js");
    // Flag 0x1000 makes the item private for this gate. It is refused only when the call passes
    // hidePrivate, which the first two rows show with the same item and file index.
    int32_t hidden = Add(lib, "hidden", ikVar, -1, 0x1000);
    // Flag 0x2000 keeps later items of the same name out: "dup" of the main file is added, while
    // the plain "dup" of the linked file is refused.
    int32_t unique = Add(main, "dup", ikVar, -1, 0x2000);
    int32_t later = Add(lib, "dup", ikVar);
    int32_t number = Add(main, "count", ikVar);
    Rec(main, number)->ValueType = vtNumber;
    int32_t internal = Add(main, "internal", ikVar, -1, 0x10000000);
    int32_t iface = Add(main, "IShape", ikVar, -1, 0x4);
    Link(main, lib);
    auto ii = Info(main);
    struct Case {
        const char* what;
        IPtr<ILangsFileItems> items;
        int32_t index, fileIndex;
        bool hidePrivate, keepInterfaces;
        uint8_t valueType;
        bool added;
    } cases[] = {
        {"private item of another file", Items(lib), hidden, 1, true, false, 0, false},
        {"private item in its own file", Items(lib), hidden, 1, false, false, 0, true},
        {"a 0x2000 item", Items(main), unique, 0, false, false, 0, true},
        {"the same name after it", Items(lib), later, 1, true, false, 0, false},
        {"another value type", Items(main), number, 0, false, false, vtString, false},
        {"the value type asked for", Items(main), number, 0, false, false, vtNumber, true},
        {"internal", Items(main), internal, 0, false, true, 0, false},
        {"an interface outside TypeScript", Items(main), iface, 0, false, false, 0, false},
        {"an interface kept", Items(main), iface, 0, false, true, 0, true},
    };
    // One request and one ii serve all the rows, so each row must set both KeepInterfaces and
    // ValueType. Keep the order too: the row "the same name after it" has to follow the one that
    // adds the 0x2000 item.
    TCodeCompletionRec request;
    for (const Case& c : cases) {
        request.KeepInterfaces = c.keepInterfaces;
        request.ValueType = c.valueType;
        EXPECT_EQ(AddCompletionCodeItem(*ii, request, c.items, c.index, c.fileIndex, c.hidePrivate), c.added) << c.what;
    }
    // The value type is cleared first, so that the refusal of "count" comes from the filter, which
    // lets through functions and classes but not a variable.
    request.ValueType = 0;
    request.ItemFilter = IsFunctionOrClassItem;
    EXPECT_FALSE(AddCompletionCodeItem(*ii, request, Items(main), number, 0, false)) << "the request's filter";
}

// For a class record, the class name set here is the name of its base. Self is thus its own base,
// and B and C are each other's. A walk from B goes to C, whose base leads back to B, and must stop
// there with each member listed once.
TEST_F(MemberListingTest, ClassChainsThatNameThemselvesOrEachOtherListOnce) {
    IPtr<ILangsFile> f = NewFile("/t/classes.js");
    int32_t self = Add(f, "Self", ikClass);
    Rec(f, self)->SetClassName("Self");
    Add(f, "own", ikMethod, self);
    int32_t b = Add(f, "B", ikClass);
    Rec(f, b)->SetClassName("C");
    Add(f, "fromB", ikMethod, b);
    int32_t c = Add(f, "C", ikClass);
    Rec(f, c)->SetClassName("B");
    Add(f, "fromC", ikMethod, c);
    auto ii = Info(f);
    {
        TCodeCompletionRec request;
        // The walk starts from the record in CurLocate, not from the caret or a statement text, so
        // setting this reference is all the preparation it needs.
        SetItemRef(*ii->CurLocate, self, Items(f), 0);
        ListClassMembers(*ii, request, true);
        EXPECT_EQ(Names(request.List()), (std::vector<std::string>{"own"}));
        EXPECT_EQ(request.VisitedClasses->Count(), 0) << "emptied after the walk";
        EXPECT_EQ(ii->CurLocate->ItemIndex, self) << "the record is put back";
    }
    {
        // A fresh request for each walk keeps the entries of the walk before out of the counts.
        TCodeCompletionRec request;
        SetItemRef(*ii->CurLocate, b, Items(f), 0);
        ListClassMembers(*ii, request, true);
        EXPECT_EQ(CountOf(request.List(), "fromB"), 1);
        EXPECT_EQ(CountOf(request.List(), "fromC"), 1);
    }
    {
        // Along the class names of a located value: B names C, C names B.
        TCodeCompletionRec request;
        SetItemRef(*ii->CurLocate, b, Items(f), 0);
        // The same circle through the other entry point, which starts from a located value and
        // follows class names from there. It needs its own guard test because it must also end and
        // put the record back.
        ListMembersOfLocated(*ii, request);
        EXPECT_EQ(CountOf(request.List(), "fromB"), 1);
        EXPECT_EQ(CountOf(request.List(), "fromC"), 1);
        EXPECT_EQ(ii->CurLocate->ItemIndex, b);
    }
}

// A library model whose member list fails for one class.
class TFailingLib : public TCustomLangLib {
public:
    // Throws only when the walk has reached "Base" and passes other classes to the normal library
    // model. The error therefore comes up in the middle of a walk, after the derived class has
    // been handled. Rec is tested first because the name is read through it.
    TIntArray GetMemberIndexes(TLangsItemInfo& itemInfo) override {
        if (itemInfo.CurLocate->Rec && itemInfo.CurLocate->Rec->Name == "Base") throw Exception("no members");
        return TCustomLangLib::GetMemberIndexes(itemInfo);
    }
};

// Derived names Base as its base, and TFailingLib throws there. The walk has by then changed the
// caret position and the current record, so this checks that they are restored on the error path
// as well as on a normal return.
TEST_F(MemberListingTest, AnErrorReachesTheCallerAfterTheRecordAndPositionAreBack) {
    IPtr<ILangsFile> f = NewFile("/t/fail.js");
    // A hundred blanks give the caret at 5 and the class start at 40 a text to lie in.
    Items(f)->SetSourceText(std::string(100, ' '));
    Items(f)->AddLib(GetLangsLibList()->GetLib<TFailingLib>(), true);
    int32_t base = Add(f, "Base", ikClass);
    Add(f, "inherited", ikMethod, base);
    int32_t derived = Add(f, "Derived", ikClass);
    Rec(f, derived)->SetClassName("Base");
    // The start of the class differs from the caret's 5, so a walk that moved to the class and did
    // not move back would leave a visible trace in CaretPos.
    Rec(f, derived)->StartPos = 40;
    Add(f, "own", ikMethod, derived);
    auto ii = Info(f, 5);
    SetItemRef(*ii->CurLocate, derived, Items(f), 0);
    TCodeCompletionRec request;
    EXPECT_THROW(ListClassMembers(*ii, request, true), Exception);
    EXPECT_EQ(ii->CaretPos, 5);
    // CurLocate is a pointer, so its target matters as well as its content: after the throw it
    // must point to ii's own Locate again and not to a record that was used only during the walk.
    EXPECT_EQ(ii->CurLocate, &ii->Locate);
    EXPECT_EQ(ii->CurLocate->ItemIndex, derived);
    EXPECT_EQ(Names(request.List()), (std::vector<std::string>{"own"})) << "what was listed before stays";
    // The visited classes are cleared on the error path too. The call below reuses this request.
    EXPECT_EQ(request.VisitedClasses->Count(), 0);
    // Uses the same ii and request again, which works only because the failed walk left the record
    // on Derived.
    EXPECT_THROW(ListMembersOfLocated(*ii, request), Exception);
    EXPECT_EQ(ii->CaretPos, 5);
    EXPECT_EQ(ii->CurLocate->ItemIndex, derived);
}

// "Shared" exists in both files, and the one in the main file is linked to the one in the other.
// Locating the item in the other file must give the members of both, each with its own file index
// in the entry's object.
TEST_F(MemberListingTest, AnItemOfAnotherFileIsListedInEveryFileThatHoldsIt) {
    IPtr<ILangsFile> main = NewFile("/t/main.js");
    IPtr<ILangsFile> other = NewFile("/t/other.js");
    int32_t target = Add(other, "Shared", ikVar);
    Add(other, "fromOther", ikProperty, target);
    // Takes the first place in the main file, so the two "Shared" items have different indexes and
    // a mix-up of file and index would show.
    Add(main, "first", ikVar);
    int32_t counterpart = Add(main, "Shared", ikVar);
    Add(main, "fromMain", ikProperty, counterpart);
    // Ties the main file's "Shared" to the target in the other file. The link is set on the
    // record, then the item's index is entered in its store with AddLinkItem.
    SetItemLink(*Rec(main, counterpart), Items(main).get(), Items(other), target);
    Items(main)->AddLinkItem(counterpart);
    Link(main, other);
    auto ii = Info(main);
    SetItemRef(*ii->CurLocate, target, Items(other), 1);
    // Marks the located item as one from outside the main file, the case this test is about.
    ii->CurLocate->External = true;
    TEntryDataList list;
    TCodeCompletionRec request;
    request.TargetList = &list;
    ListMembersOfLocated(*ii, request);
    // The main file's member comes first although the record points to the other file: the files
    // are taken in scope order, 0 and then 1.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"fromMain", "fromOther"}));
    EXPECT_EQ(ObjToInt(list.GetObject(0)), 1000);
    EXPECT_EQ(ObjToInt(list.GetObject(1)), 1001);
    EXPECT_EQ(ii->CurLocate->Items, Items(other)) << "the record is put back";
}

// Circle has two bases given as direct references to a store and an index, not by name. Both
// references are valid, yet only Shape counts, because only its file is linked into the scope of
// the derived class.
TEST_F(MemberListingTest, BasesOfAnotherFileAndTheirMembers) {
    IPtr<ILangsFile> f = NewFile("/t/derived.js");
    IPtr<ILangsFile> base = NewFile("/t/base.js");
    IPtr<ILangsFile> outside = NewFile("/t/outside.js");
    int32_t shape = Add(base, "Shape", ikClass);
    Add(base, "area", ikMethod, shape);
    // Flag 0x8000 is what keeps "secret" out here, since its file is not the one that is being
    // completed.
    Add(base, "secret", ikProperty, shape, 0x8000);
    int32_t far = Add(outside, "Far", ikClass);
    Add(outside, "unseen", ikMethod, far);
    Add(f, "first", ikVar);  // the class's index differs from its bases' (a base of its own index is refused)
    int32_t circle = Add(f, "Circle", ikClass);
    Add(f, "radius", ikProperty, circle);
    AddItemBaseRef(*Rec(f, circle), Items(f).get(), Items(base), shape);
    // The reference alone does not make a base visible: the outside file is never linked, so
    // "unseen" must not appear.
    AddItemBaseRef(*Rec(f, circle), Items(f).get(), Items(outside), far);
    Link(f, base);
    auto ii = Info(f);
    SetItemRef(*ii->CurLocate, circle, Items(f), 0);
    TCodeCompletionRec request;
    ListClassMembers(*ii, request, true);
    EXPECT_EQ(Names(request.List()), (std::vector<std::string>{"area", "radius"}))
        << "bases first; a private member of another file and a base outside the scope are left out";
}

// The chain runs over files. The first Panel has ifGlobalRef, so the walk looks for the next Panel
// in scope order and finds the one in the second file. That one lacks the flag and closes the
// chain; its base name Widget leads back to the first file. The Panel in the third file is never
// reached.
TEST_F(MemberListingTest, FurtherDefinitionsOfAClassEndAtTheFirstThatClosesTheChain) {
    IPtr<ILangsFile> f = NewFile("/t/first.js");
    IPtr<ILangsFile> second = NewFile("/t/second.js");
    IPtr<ILangsFile> third = NewFile("/t/third.js");
    int32_t first = Add(f, "Panel", ikClass, -1, ifGlobalRef);  // more may follow in later files
    Add(f, "fromFirst", ikMethod, first);
    // Shifts the second file's Panel to another index than the first one has in its own file.
    Add(second, "pad", ikVar);
    int32_t closing = Add(second, "Panel", ikClass);  // the last definition: it names the base
    Rec(second, closing)->SetClassName("Widget");
    Add(second, "fromSecond", ikMethod, closing);
    int32_t widget = Add(f, "Widget", ikClass);
    Add(f, "fromWidget", ikMethod, widget);
    int32_t stray = Add(third, "Panel", ikClass);
    Add(third, "fromThird", ikMethod, stray);
    Link(f, third);
    Link(f, second);  // the later link comes first in the scope: second, then third
    auto ii = Info(f);
    // The rest depends on this order. If the third file came before the second, its Panel, also
    // without ifGlobalRef, would be the one that closes the chain, and the expectations below
    // would no longer fit.
    ASSERT_EQ(ii->IndexOfLinkedFile(Items(second)), 1);
    SetItemRef(*ii->CurLocate, first, Items(f), 0);
    TCodeCompletionRec request;
    ListClassMembers(*ii, request, true);
    EXPECT_EQ(CountOf(request.List(), "fromFirst"), 1) << request.List().GetText();
    EXPECT_EQ(CountOf(request.List(), "fromSecond"), 1) << request.List().GetText();
    EXPECT_EQ(CountOf(request.List(), "fromWidget"), 1) << "the closing definition's base follows";
    EXPECT_EQ(CountOf(request.List(), "fromThird"), 0) << "no definition is looked for after the closing one";
}

// The function covers positions 10 to 100. At caret 50 its own names come into play before the
// global ones; at 150 it does not take part at all. The global x and y each have a namesake in the
// function: x is a separate variable, y only a reference to the outer one.
TEST_F(MemberListingTest, ScopeNamesNearestFirstOnceEachAndMarksCleared) {
    IPtr<ILangsFile> f = NewFile("/t/scopes.js");
    Items(f)->SetSourceText(std::string(200, ' '));
    int32_t outerX = Add(f, "x", ikVar);
    int32_t y = Add(f, "y", ikVar);
    int32_t fn = Add(f, "fn", ikFunction);
    int32_t innerX = Add(f, "x", ikVar, fn);
    int32_t ref = Add(f, "y", ikVar, fn);
    // With DefKind 2 and DefRef set to the outer y, this record refers to that item instead of
    // defining a new one. The name must still be listed just once.
    Rec(f, ref)->SetDefKind(2);
    Rec(f, ref)->EditRare().DefRef = y;
    int32_t onlyInner = Add(f, "local", ikVar, fn);
    Items(f)->AddScopeRange(-1, fn, 0, nullptr, 0, 10, 100, nullptr);
    auto ii = Info(f, 50);
    TEntryDataList list;
    TCodeCompletionRec request;
    request.TargetList = &list;
    ListScopeNames(*ii, request);
    EXPECT_EQ(CountOf(list, "x"), 1) << list.GetText();
    EXPECT_EQ(CountOf(list, "y"), 1) << list.GetText();
    EXPECT_EQ(CountOf(list, "local"), 1);
    EXPECT_EQ(CountOf(list, "fn"), 1);
    for (int i = 0; i < list.Count(); ++i) {
        auto* data = CompletionListData(&list, i);
        if (NameOf(list.Get(i)) == "x") {
            EXPECT_EQ(data->Index, innerX) << "the nearest x";
        }
    }
    // The used mark is a bit in the stored item's Flags, not in the request, so it would outlast
    // the listing. The second listing below runs over the same store and needs its names unmarked.
    for (int32_t index : {outerX, y, fn, innerX, ref, onlyInner})
        EXPECT_EQ(Rec(f, index)->Flags & 0x200, 0u) << "no used mark stays on " << Rec(f, index)->Name;
    // Outside the function only the outer names are listed.
    auto outside = Info(f, 150);
    TCodeCompletionRec top;
    ListScopeNames(*outside, top);
    // The items were added as x, y, fn but come back as fn, x, y: the names are listed in sorted
    // order, not in order of addition.
    EXPECT_EQ(Names(top.List()), (std::vector<std::string>{"fn", "x", "y"}));
}

// At caret 50 the position lies in the With range from 10 to 90. The members of the object named
// by the With statement must then be offered as plain names, next to the global names.
TEST_F(MemberListingTest, AWithScopeListsItsObjectsMembers) {
    IPtr<ILangsFile> f = NewFile("/t/with.vbs", 5);
    Items(f)->SetSourceText(std::string(100, ' '));
    int32_t obj = Add(f, "obj", ikVar);
    Add(f, "prop", ikProperty, obj);
    int32_t with = Add(f, "obj", ikAlias, -1, 0x18000000);
    // AliasMode holds the index of the object the With statement names. "prop" is a child of that
    // object and not of the alias, so the listing has to go through this index to find it.
    Rec(f, with)->EditAlias().AliasMode = obj;
    Items(f)->AddScopeRange(-1, with, 6, nullptr, 0, 10, 90, nullptr);
    auto ii = Info(f, 50);
    Statement(*ii, "x = ");
    TCodeCompletionRec request;
    ListScopeNames(*ii, request);
    std::vector<std::string> names = Names(request.List());
    // Only the presence of the two names is checked, so other entries in the list do not matter.
    EXPECT_NE(std::find(names.begin(), names.end(), "prop"), names.end()) << request.List().GetText();
    EXPECT_NE(std::find(names.begin(), names.end(), "obj"), names.end());
    EXPECT_EQ(ii->CaretPos, 50);
}

// Enabling the library data is what makes a file count as a module here. With both enabled, the
// linked file's globals stay out; once the linked file is a plain script again, its names appear
// although the main file is still a module.
TEST_F(MemberListingTest, AnotherModuleGivesNoGlobalNames) {
    IPtr<ILangsFile> main = NewFile("/t/main.js");
    IPtr<ILangsFile> other = NewFile("/t/other.js");
    Add(main, "mine", ikVar);
    Add(other, "theirs", ikVar);
    Link(main, other);
    Items(main)->GetLibData()->SetEnabled(true);
    Items(other)->GetLibData()->SetEnabled(true);
    auto ii = Info(main);
    TCodeCompletionRec modules;
    ListScopeNames(*ii, modules);
    EXPECT_EQ(Names(modules.List()), (std::vector<std::string>{"mine"}));
    Items(other)->GetLibData()->SetEnabled(false);
    TCodeCompletionRec script;
    ListScopeNames(*ii, script);
    EXPECT_EQ(Names(script.List()), (std::vector<std::string>{"mine", "theirs"})) << "a plain script beside a module";
}

// Element qualifies by its member and "document" by its class name, while "untyped" has neither.
// Node has a member too, but its file is not a definition file, so it stays out.
TEST_F(MemberListingTest, TheTypeChooserListsDefinitionFileTypesAndSelectsTheStoredOne) {
    IPtr<ILangsFile> main = NewFile("/t/main.js");
    IPtr<ILangsFile> defs = NewFile("/t/defs.js");
    IPtr<ILangsFile> plain = NewFile("/t/plain.js");
    defs->SetDefinition(true);
    // The display name is stored by file name outside the model and supplies the " : DOM" part of
    // the entries. It is emptied right after the call so that it does not reach other tests.
    SetFileDisplayName(defs->GetFileName(), "DOM");
    int32_t element = Add(defs, "Element", ikClass);
    Add(defs, "id", ikProperty, element);
    int32_t typed = Add(defs, "document", ikVar);
    Rec(defs, typed)->SetClassName("Document");
    Add(defs, "untyped", ikVar);
    Add(defs, "Internal", ikClass, -1, 0x10000000);
    int32_t node = Add(plain, "Node", ikClass);
    Add(plain, "x", ikProperty, node);
    Link(main, defs);
    Link(main, plain);
    auto ii = Info(main);
    TCodeCompletionRec request;
    // Typed in lower case on purpose: the entry is found regardless of case, and the call writes
    // the stored spelling back into this variable.
    std::string typeName = "element";
    // Starts at 0 so that the -1 checked below must have been written by the call.
    int32_t lib = 0;
    FillTypeChooser(*ii, request, typeName, false, lib);
    SetFileDisplayName(defs->GetFileName(), "");
    std::vector<std::string> shown;
    for (int i = 0; i < request.TypeChooser->Count(); ++i) shown.push_back(request.TypeChooser->Get(i));
    EXPECT_EQ(shown, (std::vector<std::string>{"__NONE__", "Element : DOM", "document : DOM"}));
    EXPECT_EQ(typeName, "Element") << "the stored spelling";
    EXPECT_EQ(request.SelectedType, 1);
    EXPECT_EQ(lib, -1);
    // An entry's object is an index into TypeChooserData, not a pointer. Entry 1 is Element, as
    // entry 0 is "__NONE__".
    auto* data = request.TypeChooserData->TypeData(int(ObjToInt(request.TypeChooser->GetObject(1))));
    EXPECT_EQ(data->Kind, 0);
    EXPECT_EQ(data->File, defs);
}

}  // namespace

namespace {

// The kind word depends on the item's kind and, for variables, on flags: 0x4 gives "interface" and
// 0x8 gives "type". The type text follows for the function and the typed variable, but not for the
// class, although it has a TypeName as well.
TEST_F(MemberListingTest, CompletionTextsByKindFlagsAndType) {
    IPtr<ILangsFile> f = NewFile("/t/texts.ts");
    int32_t shape = Add(f, "Shape", ikClass);
    Rec(f, shape)->TypeName = "Base";
    int32_t iface = Add(f, "Sized", ikVar, -1, 0x4);
    int32_t typedVar = Add(f, "count", ikVar);
    Rec(f, typedVar)->TypeName = "Counter";
    int32_t alias = Add(f, "Point", ikVar, -1, 0x8);
    int32_t fn = Add(f, "area", ikFunction);
    Rec(f, fn)->Params = "(w, h)";
    Rec(f, fn)->TypeName = "number";
    // 0xC sets both 0x4 and 0x8, and the interface flag wins.
    int32_t both = Add(f, "odd", ikVar, -1, 0xC);
    struct Case {
        int32_t index;
        const char* kind;
        const char* name;
        bool typed;  // " : " and the type text follow
    } cases[] = {
        {shape, "class", "Shape", false},
        {iface, "interface", "Sized", false},
        {alias, "type", "Point", false},
        {fn, "function", "area", true},
        {typedVar, "var", "count", true},
        {both, "interface", "odd", false},
    };
    for (const Case& c : cases) {
        std::string text;
        GetItemCompletionText(*Rec(f, c.index), text, Items(f).get());
        EXPECT_EQ(text.substr(0, text.find('|')), c.kind) << text;
        EXPECT_EQ(NameOf(text), c.name) << text;
        EXPECT_EQ(text.find(" : ") != std::string::npos, c.typed) << text;
    }
    std::string text;
    GetItemCompletionText(*Rec(f, fn), text, Items(f).get());
    EXPECT_EQ(text, "function|area|(w, h) : number");
    // The string still holds the function's text here. The exact match below shows that the call
    // replaces the content and does not append to it.
    GetItemCompletionText(*Rec(f, shape), text, Items(f).get());
    EXPECT_EQ(text, "class|Shape|") << "a class shows no type";
}

// Names starting with "_" or "@" are left out. The rest is sorted within each file but not across
// files: alpha and zeta of the main file come before beta of the linked one.
TEST_F(MemberListingTest, GlobalNamesOfTheFilesInScope) {
    IPtr<ILangsFile> main = NewFile("/t/main.js");
    IPtr<ILangsFile> lib = NewFile("/t/lib.js");
    Add(main, "zeta", ikVar);
    Add(main, "alpha", ikFunction);
    Add(main, "_hidden", ikVar);
    Add(main, "@anon", ikVar);
    Add(lib, "beta", ikVar);
    Link(main, lib);
    auto ii = Info(main);
    struct Case {
        bool namesOnly, firstFileOnly;
        std::vector<std::string> names;
    } cases[] = {
        {true, false, {"alpha", "zeta", "beta"}},
        {true, true, {"alpha", "zeta"}},
        {false, false, {"alpha", "zeta", "beta"}},
    };
    for (const Case& c : cases) {
        TEntryDataList list;
        TCodeCompletionRec request;
        request.TargetList = &list;
        ListGlobalNames(*ii, request, c.namesOnly, c.firstFileOnly);
        EXPECT_EQ(Names(list), c.names) << c.namesOnly << c.firstFileOnly;
        for (int i = 0; i < list.Count(); ++i) {
            // Unlike the entries of AddCompletionCodeItem, which carry 1000 plus a file index,
            // these carry 0, so their file cannot be read from the object.
            EXPECT_EQ(ObjToInt(list.GetObject(i)), 0) << "no file-index object: " << list.Get(i);
            if (c.namesOnly) {
                // Without a bar the fixture's NameOf takes the text up to a blank or bracket, so
                // the comparison of names above works for both forms.
                EXPECT_EQ(list.Get(i).find('|'), std::string::npos) << "the plain name";
            }
        }
    }
}

TEST_F(MemberListingTest, TypeOrScopeKeepsInterfaces) {
    IPtr<ILangsFile> f = NewFile("/t/kinds.js");
    Add(f, "Shape", ikVar, -1, 0x4);
    Add(f, "plain", ikVar);
    auto ii = Info(f);
    Statement(*ii, "x = ");
    TCodeCompletionRec request;
    // In a .js file an item with flag 0x4 is normally refused. This call sets KeepInterfaces on
    // the request itself, which is why Shape appears though the test never sets the field.
    ListTypeOrScope(*ii, request);
    EXPECT_TRUE(request.KeepInterfaces);
    EXPECT_EQ(Names(request.List()), (std::vector<std::string>{"Shape", "plain"}));
}

}  // namespace

namespace {

// The statement has no object before the dot, so the enclosing With range supplies it: caret 50
// lies between 10 and 90, and the alias leads to "obj" through AliasMode. Only the members of
// "obj" are wanted; the globals "obj" and "other" must not be listed.
TEST_F(MemberListingTest, AVBScriptDotWithoutObjectListsTheWithObjectsMembers) {
    IPtr<ILangsFile> f = NewFile("/t/withdot.vbs", 5);
    Items(f)->SetSourceText(std::string(100, ' '));
    int32_t obj = Add(f, "obj", ikVar);
    Add(f, "prop", ikProperty, obj);
    Add(f, "other", ikVar);
    int32_t with = Add(f, "obj", ikAlias, -1, 0x18000000);
    Rec(f, with)->EditAlias().AliasMode = obj;
    Items(f)->AddScopeRange(-1, with, 6, nullptr, 0, 10, 90, nullptr);
    auto ii = Info(f, 50);
    Statement(*ii, "x = .");
    TCodeCompletionRec request;
    ListMembersAfterDot(*ii, request, 0);
    EXPECT_EQ(Names(request.List()), (std::vector<std::string>{"prop"})) << request.List().GetText();
}

}  // namespace

namespace {

// Each row is one item of the definition file and differs in flags, class name or members. Rows
// stand in store order, and the first must stay first: Aaa and Bbb have the same flags, and only
// the place in the file decides that one is hidden and the other shown.
TEST_F(MemberListingTest, TheTypeChooserPassesOverHiddenUntypedAndFullPathEntries) {
    IPtr<ILangsFile> main = NewFile("/t/main.js");
    IPtr<ILangsFile> defs = NewFile("/t/defs.js");
    IPtr<ILangsFile> pathed = NewFile("/t/pathed.js");
    defs->SetDefinition(true);
    pathed->SetDefinition(true);
    SetFileDisplayName(defs->GetFileName(), "DOM");
    // A display name that is a full path keeps the whole file out, so Far is missing even though
    // it is a class with a member in a definition file.
    SetFileDisplayName(pathed->GetFileName(), "/usr/share/types/pathed.js");
    struct Row {
        const char* name;
        uint32_t flags;
        const char* className;
        bool member;
        bool shown;
    } rows[] = {
        {"Aaa", 0x8000, "Thing", true, false},        // the first item, hidden
        {"Bbb", 0x8000, "Thing", true, true},         // hidden but not first
        {"Ccc", 0x100000, "Thing", true, false},      // further definitions follow
        {"Ddd", 0, "", false, false},                 // no members, no class name
        {"Eee", 0, "Object", false, false},           // JavaScript, no members, class name Object
        {"Fff", 0, "Widget", false, true},            // no members but a class name
        {"Ggg", 0, "", true, true},                   // members
    };
    for (const Row& r : rows) {
        int32_t index = Add(defs, r.name, ikVar, -1, r.flags);
        Rec(defs, index)->SetClassName(r.className);
        if (r.member) Add(defs, "m", ikProperty, index);
    }
    int32_t far = Add(pathed, "Far", ikClass);
    Add(pathed, "y", ikProperty, far);
    Link(main, defs);
    Link(main, pathed);
    auto ii = Info(main);
    std::vector<std::string> expected{"__NONE__"}, expectedNames{"__NONE__"};
    // The expectations are built from the same rows, so a new row needs only its own "shown"
    // value.
    for (const Row& r : rows)
        if (r.shown) {
            expected.push_back(std::string(r.name) + " : DOM");
            expectedNames.push_back(r.name);
        }
    for (bool namesOnly : {false, true}) {
        TCodeCompletionRec request;
        // Set anew in each pass, because the call overwrites it with the stored spelling "Fff".
        std::string typeName = "fff";
        int32_t lib = 0;
        FillTypeChooser(*ii, request, typeName, namesOnly, lib);
        std::vector<std::string> shown;
        for (int i = 0; i < request.TypeChooser->Count(); ++i) shown.push_back(request.TypeChooser->Get(i));
        EXPECT_EQ(shown, namesOnly ? expectedNames : expected);
        EXPECT_EQ(typeName, "Fff");
        // SelectedType is a position in the chooser and counts "__NONE__". With Bbb, Fff and Ggg
        // shown, Fff stands at 2 in both passes.
        EXPECT_EQ(request.TypeChooser->Get(request.SelectedType), namesOnly ? "Fff" : "Fff : DOM");
    }
    SetFileDisplayName(defs->GetFileName(), "");
    SetFileDisplayName(pathed->GetFileName(), "");
}

}  // namespace

namespace {

// Each row makes an owner with the same five members and varies the file, the owner's kind and
// AllMembers. The private member is hidden in one row only: a class of another file without
// AllMembers. An export of that file, or a class of the main file, shows it.
TEST_F(MemberListingTest, LocatedMembersSkipLinkedOnesAndHidePrivateOfOtherFiles) {
    IPtr<ILangsFile> main = NewFile("/t/main.js");
    IPtr<ILangsFile> lib = NewFile("/t/lib.js");
    Link(main, lib);
    struct Owner {
        IPtr<ILangsFile> file;
        uint8_t kind;
        bool allMembers;
        std::vector<std::string> names;
    } cases[] = {
        {lib, ikClass, false, {"made", "odb", "pub"}},
        {lib, ikClass, true, {"made", "odb", "priv", "pub"}},
        {lib, ikExport, false, {"made", "odb", "priv", "pub"}},
        {main, ikClass, false, {"made", "odb", "priv", "pub"}},
    };
    int n = 0;
    for (const Owner& c : cases) {
        // Box0, Box1 and so on: three of the owners are put into the same file, and separate names
        // keep them apart.
        std::string ownerName = "Box" + std::to_string(n++);
        int32_t owner = Add(c.file, ownerName, c.kind);
        Add(c.file, "pub", ikProperty, owner);
        Add(c.file, "priv", ikProperty, owner, 0x1000);
        // An OwnerIndex of 3 marks the member as linked and drops it. The values -1 and -2 on the
        // next two members do not, so the sign decides and not the mere presence of the rare data.
        Rec(c.file, Add(c.file, "linked", ikProperty, owner))->EditRare().OwnerIndex = 3;
        Rec(c.file, Add(c.file, "odb", ikProperty, owner))->EditRare().OwnerIndex = -1;
        Rec(c.file, Add(c.file, "made", ikProperty, owner))->EditRare().OwnerIndex = -2;
        auto ii = Info(main);
        // The file index must fit the store: 0 is the main file and 1 its only linked file.
        SetItemRef(*ii->CurLocate, owner, Items(c.file), c.file == main ? 0 : 1);
        TCodeCompletionRec request;
        request.AllMembers = c.allMembers;
        ListLocatedMembers(*ii, request);
        EXPECT_EQ(Names(request.List()), c.names) << ownerName;
    }
}

}  // namespace
