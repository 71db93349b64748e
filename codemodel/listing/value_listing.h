// Value lists for completion: one line of a value spec ("b=", "O=Class", "X=", '"kind=a,b',
// "v1#description,v2"), the values of a call argument and of an assigned property, and the
// user's ActiveX list.
#pragma once

#include <string>

namespace orvik {

class TStringListUTF8;
struct TCodeCompletionRec;
struct TLangsItemInfo;

void FillValueList(const std::string& spec, TLangsItemInfo& itemInfo, TCodeCompletionRec& request);
void CompleteArgumentValue(TLangsItemInfo& itemInfo, TCodeCompletionRec& request);
void CompleteAssignedValue(TLangsItemInfo& itemInfo, TCodeCompletionRec& request);
// "ActiveX.txt" of the common folder (made empty when missing); AddParent puts ".." first with the
// object 11.
void LoadActiveXList(TStringListUTF8& list, bool addParent);
// The name of the ActiveX list's file.
std::string GetActiveXListFileName();

}  // namespace orvik
