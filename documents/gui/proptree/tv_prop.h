// What a property manager answers the property tree frame: it fills the tree, reads the current
// rule or element from the document, lists values and formats the text an edit writes.
#pragma once

#include <string>

#include "foundation/text/prop_data_rec.h"

namespace orvik {

class TSourceEditor;
class TStringListUTF8;
struct TPropTreeNode;

class ITVProp {
public:
    virtual ~ITVProp() = default;
    virtual bool Fill(bool rebuild) = 0;
    virtual void Clear() = 0;
    // One entry per property present; Names[i] names Values[i].
    virtual void LoadValues(TStringListUTF8& names, TTVPropDataRecArray& values) = 0;
    virtual void GetValueList(int propId, std::string& values, std::string& units, std::string& extra, int& kind,
                              bool all, bool hasValue) = 0;
    virtual TSourceEditor* GetEditor() = 0;
    virtual void Update() = 0;
    virtual bool IsValidValue(int valueKind, const std::string& value) = 0;
    // With an empty Name only the value is formatted; the manager may move the caret.
    virtual void FormatValue(std::string& text, const std::string& name, const std::string& value) = 0;
    virtual void GetContextExtra(std::string& text, int kind) = 0;
    // 1 with the source editor shown, 0 in a design view.
    virtual uint8_t GetViewMode() = 0;
    virtual void GetFileName(std::string& name) = 0;
    virtual int64_t GetNewPropPos() = 0;
    // True when the manager applied the edit itself.
    virtual bool SetValue(TPropTreeNode* node, int column, std::string& text) = 0;
    virtual bool GetHint(const TTVPropDataRec* data, std::string& hint) = 0;
    virtual bool FocusChanged(bool entered) = 0;
};

}  // namespace orvik
