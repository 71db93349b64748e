// The property manager of style sheets: the CSS property table as the tree, the declarations of
// the rule at the editor's caret as its values, and declarations written the way the rule is.
#pragma once

#include <string>

#include "documents/gui/proptree/tv_prop.h"

namespace orvik {

class TTVPropFrame;
class TqxVirtualStringTree;

// The names of the property categories, by index.
const char* CssCategoryName(int index);

class TCssTVPropManager : public ITVProp {
public:
    TCssTVPropManager(TTVPropFrame* frame, TSourceEditor* editor);

    bool Fill(bool rebuild) override;
    void Clear() override;
    void LoadValues(TStringListUTF8& names, TTVPropDataRecArray& values) override;
    void GetValueList(int propId, std::string& values, std::string& units, std::string& extra, int& kind, bool all,
                      bool hasValue) override;
    TSourceEditor* GetEditor() override { return Editor; }
    void Update() override {}
    bool IsValidValue(int valueKind, const std::string& value) override;
    void FormatValue(std::string& text, const std::string& name, const std::string& value) override;
    void GetContextExtra(std::string& text, int) override { text.clear(); }
    uint8_t GetViewMode() override { return 1; }
    void GetFileName(std::string& name) override { name.clear(); }
    int64_t GetNewPropPos() override { return RuleStart; }
    bool SetValue(TPropTreeNode*, int, std::string&) override { return false; }
    bool GetHint(const TTVPropDataRec*, std::string& hint) override {
        hint.clear();
        return false;
    }
    bool FocusChanged(bool entered) override { return entered; }

    TqxVirtualStringTree* Tree;
    TSourceEditor* Editor;
    TTVPropFrame* Frame;
    int64_t RuleStart = -1;  // the body's first byte
    std::string RuleText;    // between the rule's braces
};

}  // namespace orvik
