/*
 * Checks the references packed into names and texts, and the alias items that point at other
 * items. A reference is the byte 1, a kind letter, a length byte and then that many bytes of text;
 * for kind m the text is a file id, which decoding looks up again. Decoding therefore depends on
 * whether that file is still alive, and a library attached to it may rewrite the result. The alias
 * tests check what an alias takes over from its target and how a locate record is followed to it.
 */
#include "codemodel/items/encoded_texts.h"

#include "codemodel/items/item_aliases.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/locate_record.h"
#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

class EncodedTextsTest : public CodeModelTest {};

TEST(EncodedTexts, LongNamesAreCutTo250BytesAtACharacterBoundary) {
    struct Case {
        const char* what;
        std::string name;
        size_t length;
    } cases[] = {
        {"ASCII", std::string(300, 'n'), 250},
        {"two-byte characters, 250 falls inside one", "x" + [] {
             std::string s;
             for (int i = 0; i < 150; ++i) s += "\xC3\xA4";
             return s;
         }(), 249},
        {"short", "abc", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        EncodeItemRef('m', c.name, text);
        // The three extra bytes are the marker, the kind and the length.
        ASSERT_EQ(text.size(), c.length + 3);
        EXPECT_EQ(text[0], '\x01');
        EXPECT_EQ(text[1], 'm');
        // A length of 250 does not fit a signed char, so without the cast the comparison could see
        // a negative number.
        EXPECT_EQ(static_cast<unsigned char>(text[2]), c.length);
        EXPECT_EQ(text.substr(3), c.name.substr(0, c.length));
    }
    std::string again;
    // A text that already starts with the marker is passed through as it is, so encoding a
    // reference a second time does not nest it.
    EncodeItemRef('m', "\x01xyz", again);
    EXPECT_EQ(again, "\x01xyz");
}

TEST_F(EncodedTextsTest, DecodeItemText) {
    IPtr<ILangsFile> f = NewFile("/nowhere/dir/module.js");
    std::string ref;
    EncodeItemRef('m', f->GetId(), ref);
    std::string dead;
    {
        IPtr<ILangsFile> gone = TILangsFile::Create("/nowhere/gone.js", 6);
        EncodeItemRef('m', gone->GetId(), dead);
        // Only the encoded id is kept outside this block, so after the close the reference names a
        // file that is gone.
        gone->GetObject()->Close();
    }
    // Lets the work posted by the close finish first; the case of the freed file relies on its id
    // no longer being found.
    WaitForPostedEvents();
    // A live module reference in front of a name disappears, and one that stands alone is shown as
    // \"<module>\". For a freed file the id itself remains, which is the encoded text without its
    // three leading bytes.
    struct Case {
        const char* what;
        std::string encoded;
        bool withFile;
        std::string text;
    } cases[] = {
        {"reference, _ and a name", ref + "_name", false, "name"},
        {"reference alone", ref, false, "<module>"},
        {"reference to a freed file", dead, false, dead.substr(3)},
        {"plain text", "plain", false, "plain"},
        {"empty", "", false, ""},
        {"with the file", ref + "_name", true, "name : module.js"},
        // A marker with no kind byte after it is kept as text and ends the decoding.
        {"a marker at the end", "ab\x01", false, "ab\x01"},
        {"a marker alone", "\x01", false, "\x01"},
        {"a reference, then a bare marker", ref + "_n\x01", false, "n\x01"},
        {"a kind byte without a length", "x\x01m", false, "x"},
    };
    for (const Case& c : cases) {
        std::string text;
        DecodeItemText(c.encoded, c.withFile, text);
        EXPECT_EQ(text, c.text) << c.what;
    }
    std::string name;
    DisplayName(ref + "_a_b", name);
    // The display name is what follows the last underscore, so \"_a_b\" gives \"b\" and not
    // \"a_b\".
    EXPECT_EQ(name, "b");
    EXPECT_EQ(EncodedMarkerCode("\x01m\x07"), 7);
    // The code is read only from a text of exactly three bytes; one byte more and the result is 0.
    EXPECT_EQ(EncodedMarkerCode("\x01m\x07x"), 0);
}

TEST_F(EncodedTextsTest, DecodeRefNeedsALiveModuleOrFormatting) {
    IPtr<ILangsFile> f = NewFile("/nowhere/m.js");
    std::string ref, fmt;
    EncodeItemRef('m', f->GetId(), ref);
    EncodeItemRef('F', "fmt", fmt);
    char kind;
    std::string rest, refText;
    IPtr<ILangsFile> file;
    // The separators between the reference and the name are skipped, so \"._x\" leaves \"x\".
    EXPECT_TRUE(DecodeRef(ref + "._x", kind, rest, refText, file));
    EXPECT_EQ(rest, "x");
    EXPECT_EQ(file.get(), f.get());
    // Kind F carries its text directly and needs no file to succeed.
    EXPECT_TRUE(DecodeRef(fmt, kind, rest, refText, file));
    EXPECT_EQ(refText, "fmt");
    EXPECT_FALSE(DecodeRef(ref + "_" + fmt, kind, rest, refText, file));  // another reference follows
    EXPECT_FALSE(DecodeRef("plain", kind, rest, refText, file));
    std::string id;
    EXPECT_TRUE(ModuleRefFileId(ref, id));
    EXPECT_EQ(id, f->GetId());
}

TEST_F(EncodedTextsTest, ModuleQualifiedNameNeedsEnabledLibraryData) {
    IPtr<ILangsFile> f = NewFile("/nowhere/m.js");
    IPtr<ILangsFileItems> items = Items(f);
    std::string text;
    EncodeModuleQualifiedName("n", items.get(), text);
    // Library data is off at this point, so the name comes back without a module reference. Once
    // it is enabled, the same call gives a text that decodes to both the name and the file.
    EXPECT_EQ(text, "n");
    items->GetLibData()->SetEnabled(true);
    EncodeModuleQualifiedName("n", items.get(), text);
    std::string name;
    IPtr<ILangsFile> file;
    ASSERT_TRUE(DecodeModuleRef(text, name, file));
    EXPECT_EQ(name, "n");
    EXPECT_EQ(file.get(), f.get());
}

// A property or method linked to a function becomes a method, unless the global member flag makes
// the property a plain function. A variable takes the kind of its target, but turns a method into
// a function because it has no owner to be called on.
TEST(ItemAliases, CombineKinds) {
    struct Case {
        uint8_t itemKind;
        uint32_t itemFlags;
        uint8_t targetKind;
        uint8_t result;
    } cases[] = {
        {ikProperty, ifGlobalMember, ikFunction, ikFunction},
        {ikProperty, 0, ikFunction, ikMethod},
        {ikProperty, ifGlobalMember, ikVar, ikVar},
        {ikProperty, 0, ikVar, ikProperty},
        {ikMethod, 0, ikFunction, ikMethod},
        {ikFunction, 0, ikMethod, ikFunction},
        {ikVar, 0, ikMethod, ikFunction},
        {ikConst, 0, ikExport, ikConst},
        {ikVar, 0, ikClass, ikClass},
        {ikName, 0, ikProperty, ikProperty},
    };
    for (const Case& c : cases) {
        TLangsVarInfRec item, target;
        item.Kind = c.itemKind;
        item.Flags = c.itemFlags;
        target.Kind = c.targetKind;
        EXPECT_EQ(CombineKinds(item, &target, 0), c.result) << int(c.itemKind) << " " << int(c.targetKind);
    }
    TLangsVarInfRec item;
    item.Kind = ikVar;
    // Without a target the third argument stands in for its kind, so ikMethod gives ikFunction
    // just as a method target does in the table. With 0 there is nothing to combine.
    EXPECT_EQ(CombineKinds(item, nullptr, 0), 0);
    EXPECT_EQ(CombineKinds(item, nullptr, ikMethod), ikFunction);
}

TEST_F(EncodedTextsTest, AliasOfConstantGetsTypeAndAliasText) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/a.js"));
    IPtr<ILangsFileItems> other = Items(NewFile("/nowhere/b.js"));
    // Flag 0x1 is set as well to show that it is not among the flags an alias takes over.
    int32_t c = other->AddItem("Red", -1, CaseOpts(), ikConst, ifDescription | ifCrossFile | 0x1);
    other->GetItem(c)->TypeName = "Colors";
    other->GetItem(c)->EditAlias().AliasText = "Red";
    int32_t a = items->AddAliasItem("r", -1, CaseOpts(), c, other);
    TLangsVarInfRec& alias = *items->GetItem(a);
    EXPECT_EQ(alias.Kind, ikAlias);
    EXPECT_EQ(alias.Alias().LinkKind, ikConst);
    EXPECT_EQ(alias.Alias().AliasMode, amLinked);
    // The text is built from the type name and the alias text of the constant, \"Colors\" and
    // \"Red\" with a colon between them.
    EXPECT_EQ(alias.Alias().AliasText, "Colors:Red");
    EXPECT_EQ(alias.Flags & ifAliasCopied, ifDescription | ifCrossFile);
    TLangsVarInfRec* target;
    IPtr<ILangsFileItems> targetItems;
    ASSERT_TRUE(GetAliasTarget(alias, target, targetItems));
    EXPECT_EQ(target->Name, "Red");
    // An alias of that alias copies it.
    int32_t b = items->AddAliasItem("rr", -1, CaseOpts(), a, nullptr);
    // The text is taken over unchanged. Building it anew from the first alias would put a second
    // prefix in front.
    EXPECT_EQ(items->GetItem(b)->Alias().AliasText, "Colors:Red");
    // With a null store the index refers to the alias's own store, so the link goes to the first
    // alias and not on to the constant.
    EXPECT_EQ(items->GetItem(b)->LinkIndex(), a);
}

TEST_F(EncodedTextsTest, TypeAliasAndTypeCopies) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/a.js"));
    int32_t root = items->AddItem("root", -1, CaseOpts(), ikVar);
    int32_t ns = items->AddItem("ns", root, CaseOpts(), ikVar);
    int32_t fn = items->AddItem("f", ns, CaseOpts(), ikFunction);
    int32_t t = items->AddItem("t", -1, CaseOpts(), ikVar);
    ASSERT_TRUE(MakeItemTypeAliasOf(items.get(), *items->GetItem(t), *items->GetItem(fn), items.get()));
    EXPECT_EQ(items->GetItem(t)->Alias().AliasMode, amTypeName);
    // A type alias refers to its target by name. The name leaves out the root, as in qualified
    // names, and the link index stays -1.
    EXPECT_EQ(items->GetItem(t)->TypeName, "ns.f");
    EXPECT_EQ(items->GetItem(t)->Alias().LinkKind, ikFunction);
    EXPECT_EQ(items->GetItem(t)->LinkIndex(), -1);

    int32_t v = items->AddItem("v", -1, CaseOpts(), ikVar);
    CopyItemTypeByIndex(items.get(), *items->GetItem(v), fn, items);
    EXPECT_EQ(items->GetItem(v)->ValueType, vtLinked);
    EXPECT_EQ(items->GetItem(v)->LinkIndex(), fn);
    EXPECT_EQ(items->GetItem(v)->Alias().LinkKind, ikFunction);
    // An index of -1 means no source item, and it must remove the link made by the previous call.
    CopyItemTypeByIndex(items.get(), *items->GetItem(v), -1, items);
    EXPECT_EQ(items->GetItem(v)->LinkIndex(), -1);
}

}  // namespace

namespace {

// A library that shows how it rewrote the references it was given.
class TMappingLib : public TCustomLangLib {
public:
    void MapImageIndex(const IPtr<ILangsFile>& file, char kind, size_t pos, std::string& text) override {
        // Kind F gets square brackets and the others show their letter and parentheses, so the
        // result tells which calls were made and in what order.
        text = kind == 'F' ? "[" + text + "]" : std::string(1, kind) + "(" + text + ")";
    }
};

TEST_F(EncodedTextsTest, ModuleLibraryRewritesOtherReferencesAndTheWholeText) {
    IPtr<ILangsFile> f = NewFile("/nowhere/lib.js");
    // The library is attached to the file that the module reference names, since that reference
    // decides who is asked.
    Items(f)->AddLib(GetLangsLibList()->GetLib<TMappingLib>(), true);
    std::string module, other;
    EncodeItemRef('m', f->GetId(), module);
    EncodeItemRef('k', "key", other);
    std::string text;
    DecodeItemText(module + "_a." + other + "!", false, text);
    // First the inner reference becomes \"k(key)\", which makes the text \"a.k(key)!\". Then the
    // whole text is passed once more as kind F and gets its brackets.
    EXPECT_EQ(text, "[a.k(key)!]");
    // Without a module file no library is asked.
    DecodeItemText("a." + other, false, text);
    EXPECT_EQ(text, "a.key");
}

// A plain item resolves to itself and a linked alias to its target in the other store. A type
// alias has only a name and no link, so it fails, as does 99, an index past the end of the store.
TEST_F(EncodedTextsTest, ResolveLocateRecFollowsLinkedAliasesOnly) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/a.js"));
    IPtr<ILangsFileItems> other = Items(NewFile("/nowhere/b.js"));
    int32_t t = other->AddItem("t", -1, CaseOpts(), ikVar);
    int32_t plain = items->AddItem("p", -1, CaseOpts(), ikVar);
    int32_t alias = items->AddAliasItem("a", -1, CaseOpts(), t, other);
    int32_t typeAlias = items->AddItem("ta", -1, CaseOpts(), ikVar);
    MakeTypeAlias(items.get(), *items->GetItem(typeAlias), "T", ikClass, "", "");
    struct Case {
        int32_t index;
        bool ok;
        ILangsFileItems* store;
        int32_t resolved;
    } cases[] = {{plain, true, items.get(), plain}, {alias, true, other.get(), t}, {typeAlias, false, nullptr, 0},
                 {99, false, nullptr, 0}};
    for (const Case& c : cases) {
        TLangsLocateRec rec;
        rec.Items = items;
        rec.ItemIndex = c.index;
        IPtr<ILangsFileItems> found;
        // Starts at a number no case expects, so a successful call that leaves the index unwritten
        // is noticed.
        int32_t index = -5;
        EXPECT_EQ(ResolveLocateRec(rec, found, index), c.ok) << c.index;
        if (c.ok) {
            EXPECT_EQ(found.get(), c.store);
            EXPECT_EQ(index, c.resolved);
        }
    }
}

}  // namespace
