// Expression paths.
#include "codemodel/resolver/expression_paths.h"

#include "codemodel/lookup/item_info.h"

namespace orvik {

bool ParseExpressionPath(const std::string&, TLangsItemInfo&, bool) { return false; }
bool ResolveExpression(const std::string&, TLangsItemInfo&, int32_t, int32_t, int32_t, TLangsLocateRec*, uint32_t) {
    return false;
}
void ResolveItemDeclaredType(TLangsItemInfo&, int32_t) {}
void SplitWords(const std::string&, std::vector<std::string>& list, const std::string&) { list.clear(); }
bool GetParenthesizedText(const std::string&, std::string& args) {
    args.clear();
    return false;
}
bool AdvanceText(std::string&, int32_t, int32_t&, const std::string&) { return false; }
bool TakeNextToken(std::string&, int32_t&, std::string& token, bool, const std::string&) {
    token.clear();
    return false;
}
void TrimQuotes(const std::string& s, std::string& result) { result = s; }

}  // namespace orvik
