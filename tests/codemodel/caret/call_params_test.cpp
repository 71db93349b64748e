/*
 * Checks how the parameter hint is found for the call that the caret stands in. The fixture fills
 * one script model with function records; a test builds the caret's state from a line whose "|" is
 * the caret, calls FindCallParamsAtCaret on it and reads back the hint and the parameter names.
 * That state object is both input and output, so some tests change it between two calls to play a
 * moving caret. The last test takes its parameter text from a COM type library instead of the
 * model.
 */
#include "codemodel/caret/call_params.h"

#include "codemodel/items/code_items.h"
#include "platform/com/com_registry.h"
#include "platform/com/type_libraries.h"
#include "tests/codemodel/caret/caret_fixture.h"

#include <gtest/gtest.h>

namespace orvik::test {
namespace {

class CallParamsTest : public CaretTest {
protected:
    void SetUp() override {
        CaretTest::SetUp();
        F = NewFile("/t/calls.js");
        // Two functions of the same name make the overloads. "e" is added below as a neighbour
        // with parameters of its own, to catch a search that runs past the records named "f".
        int32_t one = Add(F, "f", ikFunction, 1, -1, ifAlwaysFiled);
        Rec(F, one)->Params = "(a)";
        int32_t two = Add(F, "f", ikFunction, 2, -1, ifAlwaysFiled);
        Rec(F, two)->Params = "(a, b)";
        int32_t g = Add(F, "g", ikFunction, 3);
        Rec(F, g)->Params = "(x, y = 1, z: number)";
        int32_t e = Add(F, "e", ikFunction, 4, -1, ifAlwaysFiled);
        Rec(F, e)->Params = "(q)";
    }
    static int Lines(const std::string& text) {
        int n = text.empty() ? 0 : 1;
        // Counts separators and adds one for a text that is not empty: "(a)\r\n(a, b)" gives 2.
        // The search goes on 2 characters later, past the whole line end.
        for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) ++n;
        return n;
    }
    IPtr<ILangsFile> F;
};

TEST_F(CallParamsTest, OverloadsGiveOneLineEachAndNeighboursOfOtherNamesStayOut) {
    auto ii = At(F, "x = f(1, |", 10);
    // The precondition of the test: if the line were not seen as inside a call, the checks below
    // would say nothing about overloads.
    ASSERT_EQ(ii->DefInfo.CallDepth, 1);
    EXPECT_TRUE(FindCallParamsAtCaret(*ii, true, false));
    EXPECT_EQ(Lines(ii->ParamHint), 2) << ii->ParamHint;
    EXPECT_NE(ii->ParamHint.find("(a)"), std::string::npos);
    EXPECT_NE(ii->ParamHint.find("(a, b)"), std::string::npos);
    EXPECT_EQ(ii->ParamHint.find("(q)"), std::string::npos) << "'e' stands beside them in the member array";
    EXPECT_EQ(ii->ParamHint.find("(x"), std::string::npos);
}

TEST_F(CallParamsTest, WithoutForceTheHintStaysInTheSameCall) {
    auto ii = At(F, "g(1, |", 10);
    EXPECT_TRUE(FindCallParamsAtCaret(*ii, true, false));
    const std::string hint = ii->ParamHint;
    ASSERT_FALSE(hint.empty());
    // Set by hand to play a caret that moved within the same call. Without force the earlier hint
    // is then kept as it is.
    ii->SameCallAsBefore = true;
    ii->LineText = "g(1, 2";  // the caret moved on inside the arguments
    EXPECT_TRUE(FindCallParamsAtCaret(*ii, false, false));
    EXPECT_EQ(ii->ParamHint, hint);
    ii->SameCallAsBefore = false;
    // With neither the same call nor any call around the caret, the old hint must be emptied, not
    // merely reported as not found.
    ii->DefInfo.CallDepth = 0;
    EXPECT_FALSE(FindCallParamsAtCaret(*ii, false, false)) << "outside calls";
    EXPECT_EQ(ii->ParamHint, "");
}

TEST_F(CallParamsTest, NothingInsideADeclarationHeader) {
    auto ii = At(F, "function g(a, |", 10);
    // The open parenthesis of a header counts as a call, so the depth alone would allow a hint;
    // the refusal has to come from seeing the declaration. The planted "old" shows that the hint
    // is cleared then.
    ASSERT_GE(ii->DefInfo.CallDepth, 1);
    ii->ParamHint = "old";
    EXPECT_FALSE(FindCallParamsAtCaret(*ii, true, false));
    EXPECT_EQ(ii->ParamHint, "");
}

TEST_F(CallParamsTest, WithNamesGivesTheParameterNames) {
    auto ii = At(F, "g(|", 10);
    EXPECT_TRUE(FindCallParamsAtCaret(*ii, true, true));
    // Default values and type notes are cut off: "y = 1" gives "y" and "z: number" gives "z".
    EXPECT_EQ(ii->ParamNames, (std::vector<std::string>{"x", "y", "z"}));
    // A fresh state, so that the names of the first call cannot be mistaken for a result of the
    // second.
    auto plain = At(F, "g(|", 10);
    EXPECT_TRUE(FindCallParamsAtCaret(*plain, true, false));
    EXPECT_TRUE(plain->ParamNames.empty());
}

// VBScript passing modes stand before the names; they are no names themselves.
TEST_F(CallParamsTest, PassingModesAreNoParameterNames) {
    IPtr<ILangsFile> v = NewFile("/t/calls.vbs", 5);
    // Modes are matched as whole words in any letter case, and several may stand in a row:
    // "Optional ByVal n = 1" gives "n". "ByValue" is a name that only begins like a mode, and a
    // lone "Byref" with no name after it is itself the name.
    struct Case {
        const char* params;
        std::vector<std::string> names;
    } cases[] = {
        {"(ByVal prefix, ByRef suffix)", {"prefix", "suffix"}},
        {"(byval a, BYREF  b, Optional c, ParamArray d)", {"a", "b", "c", "d"}},
        {"(Optional ByVal n = 1, plain)", {"n", "plain"}},
        {"(ByValue, Byref)", {"ByValue", "Byref"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        // A new function name for each case, "d1" to "d4"; with one shared name the cases would
        // become overloads of each other.
        const std::string name = "d" + std::to_string(++n);
        Rec(v, Add(v, name, ikFunction, n))->Params = c.params;
        auto ii = At(v, name + "(|", 10);
        ASSERT_TRUE(FindCallParamsAtCaret(*ii, true, true));
        EXPECT_EQ(ii->ParamNames, c.names);
    }
}

TEST_F(CallParamsTest, UnknownCallIsNotFound) {
    auto ii = At(F, "nothing(|", 10);
    EXPECT_FALSE(FindCallParamsAtCaret(*ii, true, false));
    EXPECT_EQ(ii->ParamHint, "");
}

TEST_F(CallParamsTest, ComMemberGivesTheLibrarysParameterText) {
    std::string error;
    ASSERT_TRUE(LoadComRegistry(R"json({
      "progids": { "Scripting.FileSystemObject": { "library": "Scripting", "class": "FileSystemObject" } },
      "libraries": [ { "name": "Scripting", "file": "scrrun.dll", "types": [
        { "name": "IFileSystem3", "kind": "dispatch", "members": [
          { "name": "GetFolder", "params": [ { "name": "FolderPath", "type": "String" } ], "result": "IFolder" } ] },
        { "name": "FileSystemObject", "kind": "coclass", "implements": [ "IFileSystem3" ] },
        { "name": "IFolder", "kind": "dispatch", "members": [ { "name": "Name", "kind": "get", "result": "BSTR" } ] } ] } ]
    })json", error)) << error;
    int lib = -1;
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", lib));
    int32_t fso = Add(F, "fso", ikVar, 5);
    // The variable gets the interface's name as its type and the library's index, and together
    // they let "GetFolder" be looked up in the library instead of the model.
    Rec(F, fso)->TypeName = "IFileSystem3";
    Rec(F, fso)->SetTypeIndex(lib);
    auto ii = At(F, "fso.GetFolder(|", 10);
    EXPECT_TRUE(FindCallParamsAtCaret(*ii, true, false));
    std::string expected;
    GetTypeLibMemberSignature(lib, "IFileSystem3", "GetFolder", 23, expected);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ii->ParamHint, expected);
    // The expected text comes from the library functions themselves, so equality alone could hide
    // a text without the parameter; this checks its content.
    EXPECT_NE(ii->ParamHint.find("FolderPath"), std::string::npos);
    // Both registries are global and would otherwise carry the test's library over into later
    // tests.
    ClearTypeLibInfos();
    ClearComRegistry();
}

}  // namespace
}  // namespace orvik::test
