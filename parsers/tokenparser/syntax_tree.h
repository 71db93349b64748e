// The small syntax tree of the highlighter-token parser: imports, classes and enumerations,
// functions, variables and parameters, assignments, calls, documentation blocks, tag comments and
// part directives, each with its kind, name and source range. Every node owns its children;
// Parent, Docs and Linked are plain references, so freeing the root frees every node once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class TLangsPathInfo;
struct TLangsVarInfRec;

// Node kinds.
enum : uint16_t {
    nkRoot = 1,
    nkImport = 2,
    nkTagComment = 3,
    nkFunction = 10,
    nkClass = 11,
    nkEnum = 12,
    nkVar = 14,
    nkAssignment = 15,
    nkCall = 20,
    nkDocs = 21,
    nkPart = 23,
};

// Value kinds of an initializer, a default value or a function's first returned value.
enum : uint8_t {
    hvNone = 0,
    hvName = 1,      // a plain name
    hvPath = 2,      // a name path of several segments, or with brackets (call, index)
    hvBoolean = 3,   // "()" or true/false
    hvNumber = 4,
    hvString = 5,
    hvArray = 6,     // "[]"
    hvObject = 7,    // "{}" or null
    hvFunction = 8,  // an anonymous function
};

// Variable kinds.
enum : uint8_t { vkVariable = 0, vkConstant = 1, vkParameter = 3 };

// "Not recorded" for a scope position (positions are 0-based byte offsets, so 0 is a position).
constexpr int32_t NoScopePos = -1;

class THLAstDocs;

class THLAstNode {
public:
    THLAstNode(const std::string& name, const std::string& value);
    virtual ~THLAstNode();
    THLAstNode(const THLAstNode&) = delete;
    THLAstNode& operator=(const THLAstNode&) = delete;

    int32_t Index = 0;
    THLAstNode* Parent = nullptr;
    std::vector<std::unique_ptr<THLAstNode>> Children;
    TLangsVarInfRec* Item = nullptr;  // an item typed late by the filler (not owned)
    uint16_t Kind = 0;
    std::string Name;
    uint8_t ValueKind = hvNone;
    std::string Value;
    THLAstNode* Linked = nullptr;  // the anonymous function of a value (attached elsewhere)
    std::string TypeName;
    THLAstDocs* Docs = nullptr;    // the documentation block of this node (attached elsewhere)
    int32_t StartPos = 0, EndPos = 0;
    int32_t Flags = 0;  // bit value 2 on a class: no constructor item

    // Appends Node to the children: its Parent and Index are set. Returns it.
    THLAstNode* Attach(std::unique_ptr<THLAstNode> node);
};

class THLAstDocs : public THLAstNode {
public:
    THLAstDocs(const std::string& name, const std::string& value);
};

class THLAstScopeNode : public THLAstNode {
public:
    THLAstScopeNode(const std::string& name, const std::string& value);
    int32_t ScopeIndex = -1;
    int32_t ScopeStart = NoScopePos, ScopeEnd = NoScopePos;
};

class THLAstFunction : public THLAstScopeNode {
public:
    THLAstFunction(const std::string& name, const std::string& value);
    ~THLAstFunction() override;
    std::string Params = "()";
    std::unique_ptr<TLangsPathInfo> ResultPath;
    // Params := Text in "(" ")" unless it already starts and ends so; an empty text gives "()".
    void SetParams(const std::string& text);
    void SetResultPath(std::unique_ptr<TLangsPathInfo> path);
};

class THLAstClass : public THLAstFunction {
public:
    THLAstClass(const std::string& name, const std::string& value);
    std::string BaseName;
    std::vector<std::string> BaseNames;
};

class THLAstEnumObject : public THLAstClass {
public:
    THLAstEnumObject(const std::string& name, const std::string& value);
};

struct THLImportName {
    std::string Name;
    std::string Alias;  // the name when no alias was given
    int32_t StartPos = 0, EndPos = 0;
};

class THLAstImport : public THLAstScopeNode {
public:
    THLAstImport(const std::string& name, const std::string& value);
    std::vector<THLImportName> Names;
    void AddName(const std::string& name, const std::string& alias, int32_t startPos, int32_t endPos);
};

class THLAstVar : public THLAstNode {
public:
    THLAstVar(const std::string& name, const std::string& value);
    ~THLAstVar() override;
    std::unique_ptr<TLangsPathInfo> ValuePath;
    uint8_t VarKind = vkVariable;
    std::string Prefix;
};

class THLAstAssignment : public THLAstVar {
public:
    THLAstAssignment(const std::string& name, const std::string& value);
    ~THLAstAssignment() override;
    std::unique_ptr<TLangsPathInfo> TargetPath;
};

class THLAstCallExpr : public THLAstNode {
public:
    THLAstCallExpr(const std::string& name, const std::string& value);
    ~THLAstCallExpr() override;
    std::unique_ptr<TLangsPathInfo> CalledPath;
};

class THLAstPart : public THLAstNode {
public:
    THLAstPart(const std::string& name, const std::string& value);
};

class THLAstCommentPerLine : public THLAstNode {
public:
    THLAstCommentPerLine(const std::string& name, const std::string& value);
};

// A variable with its kind and type.
std::unique_ptr<THLAstVar> CreateVar(uint8_t varKind, const std::string& value, const std::string& name,
                                     const std::string& typeName);

// The factories the parser makes its nodes through, one per node class: a grammar may put a
// subclass in place of a class by replacing its entry.
template <class T>
using THLNodeFactory = std::function<std::unique_ptr<T>(const std::string& name, const std::string& value)>;

struct THLNodeClasses {
    THLNodeFactory<THLAstScopeNode> ScopeNode;
    THLNodeFactory<THLAstImport> Import;
    THLNodeFactory<THLAstCommentPerLine> CommentPerLine;
    THLNodeFactory<THLAstFunction> Function;
    THLNodeFactory<THLAstClass> Class;
    THLNodeFactory<THLAstEnumObject> EnumObject;
    THLNodeFactory<THLAstVar> Var;
    THLNodeFactory<THLAstAssignment> Assignment;
    THLNodeFactory<THLAstCallExpr> CallExpr;
    THLNodeFactory<THLAstDocs> Docs;
    THLNodeFactory<THLAstPart> Part;
    // Every entry set to its own class.
    THLNodeClasses();
};

}  // namespace orvik
