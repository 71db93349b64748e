/*
 * Builds the nodes of the syntax tree and links them into it. Each constructor runs its base
 * constructor first and then overwrites Kind, so the outermost class decides the final kind. A
 * node made through a THLNodeClasses entry stands alone until Attach makes a parent its owner. The
 * second include completes TLangsPathInfo, which the destructors defined here need in order to
 * free their unique_ptr members.
 */
#include "parsers/tokenparser/syntax_tree.h"

#include "codemodel/items/member_access_paths.h"

namespace orvik {

THLAstNode::THLAstNode(const std::string& name, const std::string& value) : Name(name), Value(value) {}
THLAstNode::~THLAstNode() = default;

// Node must not be null, since it is dereferenced at once. Index is taken before the append, so
// the first child gets 0 and the third gets 2.
THLAstNode* THLAstNode::Attach(std::unique_ptr<THLAstNode> node) {
    THLAstNode* p = node.get();
    p->Parent = this;
    p->Index = int32_t(Children.size());
    Children.push_back(std::move(node));
    return p;
}

THLAstDocs::THLAstDocs(const std::string& name, const std::string& value) : THLAstNode(name, value) {
    Kind = nkDocs;
}

THLAstScopeNode::THLAstScopeNode(const std::string& name, const std::string& value) : THLAstNode(name, value) {
    Kind = nkRoot;
}

THLAstFunction::THLAstFunction(const std::string& name, const std::string& value) : THLAstScopeNode(name, value) {
    Kind = nkFunction;
}
THLAstFunction::~THLAstFunction() = default;

void THLAstFunction::SetParams(const std::string& text) {
    // The size test comes first because front and back are undefined on an empty string. "a, b"
    // becomes "(a, b)", while "(a)" is stored unchanged.
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') Params = text;
    else Params = "(" + text + ")";
}

void THLAstFunction::SetResultPath(std::unique_ptr<TLangsPathInfo> path) { ResultPath = std::move(path); }

THLAstClass::THLAstClass(const std::string& name, const std::string& value) : THLAstFunction(name, value) {
    Kind = nkClass;
}

THLAstEnumObject::THLAstEnumObject(const std::string& name, const std::string& value) : THLAstClass(name, value) {
    // By now Kind has been nkRoot, nkFunction and nkClass in turn; this last write wins.
    Kind = nkEnum;
}

THLAstImport::THLAstImport(const std::string& name, const std::string& value) : THLAstScopeNode(name, value) {
    Kind = nkImport;
}

void THLAstImport::AddName(const std::string& name, const std::string& alias, int32_t startPos, int32_t endPos) {
    // With an empty alias both fields hold the name, so readers can use Alias without a test.
    Names.push_back(THLImportName{name, alias.empty() ? name : alias, startPos, endPos});
}

THLAstVar::THLAstVar(const std::string& name, const std::string& value) : THLAstNode(name, value) { Kind = nkVar; }
THLAstVar::~THLAstVar() = default;

THLAstAssignment::THLAstAssignment(const std::string& name, const std::string& value) : THLAstVar(name, value) {
    Kind = nkAssignment;
}
THLAstAssignment::~THLAstAssignment() = default;

THLAstCallExpr::THLAstCallExpr(const std::string& name, const std::string& value) : THLAstNode(name, value) {
    Kind = nkCall;
}
THLAstCallExpr::~THLAstCallExpr() = default;

THLAstPart::THLAstPart(const std::string& name, const std::string& value) : THLAstNode(name, value) { Kind = nkPart; }

THLAstCommentPerLine::THLAstCommentPerLine(const std::string& name, const std::string& value)
    : THLAstNode(name, value) {
    Kind = nkTagComment;
}

// Value comes before name here, the reverse of the constructor. The variable is made directly, so
// a replaced NodeClasses.Var entry has no effect on it.
std::unique_ptr<THLAstVar> CreateVar(uint8_t varKind, const std::string& value, const std::string& name,
                                     const std::string& typeName) {
    auto v = std::make_unique<THLAstVar>(name, value);
    v->VarKind = varKind;
    v->TypeName = typeName;
    return v;
}

namespace {
template <class T>
THLNodeFactory<T> FactoryOf() {
    return [](const std::string& name, const std::string& value) { return std::make_unique<T>(name, value); };
}
}  // namespace

// Filling each entry matters because calling an empty std::function throws.
THLNodeClasses::THLNodeClasses()
    : ScopeNode(FactoryOf<THLAstScopeNode>()),
      Import(FactoryOf<THLAstImport>()),
      CommentPerLine(FactoryOf<THLAstCommentPerLine>()),
      Function(FactoryOf<THLAstFunction>()),
      Class(FactoryOf<THLAstClass>()),
      EnumObject(FactoryOf<THLAstEnumObject>()),
      Var(FactoryOf<THLAstVar>()),
      Assignment(FactoryOf<THLAstAssignment>()),
      CallExpr(FactoryOf<THLAstCallExpr>()),
      Docs(FactoryOf<THLAstDocs>()),
      Part(FactoryOf<THLAstPart>()) {}

}  // namespace orvik
