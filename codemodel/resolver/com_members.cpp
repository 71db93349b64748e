// COM and WMI members in a lookup context.
#include "codemodel/resolver/com_members.h"

#include "codemodel/lookup/item_info.h"
#include "platform/com/type_libraries.h"
#include "platform/com/wmi_classes.h"

namespace orvik {

namespace {

// Fills a local description of a COM type-library member or a WMI class member and copies it into
// the lookup context only when the describing call succeeds, so a failed lookup leaves the
// context's earlier kind, parameter flag and texts as they were.
void Apply(TLangsItemInfo& ii, const TComMemberDescription& d) {
    ii.ItemKind = d.ItemKind;
    ii.HasParams = d.HasParams;
    ii.ResolverText1 = d.Hint;
    ii.ResolverText2 = d.HelpText;
    ii.ResolverText3 = d.ResultType;
}

}  // namespace

void ResolveTypeLibMember(TLangsItemInfo& itemInfo, const std::string& typeName, const std::string& memberName,
                          int libIndex) {
    TComMemberDescription d;
    if (DescribeTypeLibMember(libIndex, typeName, memberName, d)) Apply(itemInfo, d);
}

void LocateWmiClassMember(int connIndex, TLangsItemInfo& itemInfo, const std::string& className,
                          const std::string& memberName) {
    TComMemberDescription d;
    if (DescribeWmiClassMember(connIndex, className, memberName, d)) Apply(itemInfo, d);
}

}  // namespace orvik
