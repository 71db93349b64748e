// The caret-context record.
#include "codemodel/lookup/def_info.h"

namespace orvik {

// Sets up and empties the caret-context record, so that a fresh record and a cleared one both hold
// a CallStack of exactly one blank entry.
TLangsDefInfoRec::TLangsDefInfoRec() { CallStack.resize(1); }

void ClearDefInfo(TLangsDefInfoRec& rec) {
    rec.AfterOperator = false;
    rec.PrevBracket = rec.Bracket = rec.OperatorBracket = '\0';
    rec.PrevBracketPos = rec.BracketPos = -1;
    rec.ObjectName.clear();
    rec.Word.clear();
    rec.AssignName.clear();
    rec.AssignObject.clear();
    rec.Keyword.clear();
    rec.FirstKeyword.clear();
    rec.EmptyDotSegment = false;
    rec.PropertyName.clear();
    rec.PropertyPath.clear();
    rec.ObjectDepth = 0;
    rec.PrevArgs.clear();
    rec.PresetType.clear();
    rec.PresetTypeLib = -1;
    rec.WordStart = rec.WordEnd = -1;
    rec.IsKeyword = false;
    rec.CallDepth = rec.ArgIndex = 0;
    rec.BracketOpenPos = -1;
    rec.InIndexArg = false;
    // A plain clear would lose the base entry; assign drops the saved calls and puts element 0
    // back in one step.
    rec.CallStack.assign(1, TLangsParamsInf());
    rec.Segments.Clear();
    rec.AssignSegments.Clear();
    rec.DotPositions.clear();
}

}  // namespace orvik
