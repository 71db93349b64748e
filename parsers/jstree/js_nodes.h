// The nodes of the JavaScript syntax tree that the parser script sends: their kinds, reading their
// members without wrappers, and the map from the script's UTF-16 offsets to byte offsets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

class TJsonValue;

// Node kinds ("type").
enum : int {
    jnIdentifier = 1, jnVarDecl = 2, jnDeclarator = 3, jnFunctionDecl = 4, jnObject = 5, jnArray = 6, jnCall = 7,
    jnMember = 8, jnLiteral = 9, jnConditional = 10, jnFunctionExpr = 11, jnNew = 12, jnIf = 13, jnBlock = 14,
    jnExprStatement = 15, jnAssign = 16, jnBinary = 17, jnThis = 18, jnReturn = 19, jnSequence = 20,
    jnLogical = 21, jnObjectPattern = 22, jnFor = 23, jnForIn = 24, jnTry = 25, jnWhile = 26, jnDoWhile = 27,
    jnLabeled = 28, jnSwitch = 29, jnTemplate = 30, jnClassDecl = 31, jnClassExpr = 32, jnMethod = 33,
    jnExportNamed = 34, jnExportAll = 35, jnExportDefault = 36, jnImport = 37, jnImportSpec = 38,
    jnImportDefault = 39, jnParamDefault = 40, jnRest = 41, jnArrow = 42, jnUnary = 43, jnImportNamespace = 44,
    jnExportSpec = 45, jnProperty = 46, jnClassBody = 47, jnClassProperty = 48, jnExportAssign = 49,
    jnModule = 302, jnUnion = 303, jnInterface = 306, jnTypeAlias = 309, jnTypeRef = 311, jnReference = 1001
};

// The member Key of an object node; nil when Node is no object or has no such member.
TJsonValue* JsChild(const TJsonValue* node, std::string_view key);
// The member Key when it is an object (an array) node; else nil.
TJsonValue* JsObject(const TJsonValue* node, std::string_view key);
TJsonValue* JsArray(const TJsonValue* node, std::string_view key);
// "type" as an integer; 0 when absent or no number.
int JsKind(const TJsonValue* node);
// A number member as an integer; Default when absent.
int64_t JsInt(const TJsonValue* node, std::string_view key, int64_t def = 0);
bool JsBool(const TJsonValue* node, std::string_view key);
// A string member; empty when absent or no string.
const std::string& JsString(const TJsonValue* node, std::string_view key);
bool IsJsObject(const TJsonValue* node);
// The text of a string literal node; false (Text empty) for any other node.
bool JsStringLiteral(const TJsonValue* node, std::string& text);

// UTF-16 offsets of a text (as the engine reads its UTF-8: an invalid byte is one unit) to byte
// offsets. An index of the non-ASCII characters is built once; an ASCII text needs none.
class TJsOffsetMap {
public:
    void Build(std::string_view text);
    // The byte offset of a unit offset; offsets inside a character give its first byte, offsets
    // past the end go on one byte per unit.
    int64_t ToByte(int64_t unit) const;

private:
    struct TMark {
        int64_t Unit, Byte;
        int32_t Units, Bytes;
    };
    std::vector<TMark> FMarks;
};

}  // namespace orvik
