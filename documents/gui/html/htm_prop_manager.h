// The tag inspector's property manager for HTML documents: the attributes the reference tables
// allow for the tag at the caret (source view) or the element selected in the page (design view),
// their current values, and edits written back into the source or the page.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "documents/design/design_browser.h"
#include "documents/gui/proptree/tv_prop.h"

class QComboBox;

namespace orvik {

class TTVPropFrame;
class TfmeChild;
class TfmeHtmChild;
class TqxVirtualStringTree;

// The marker attribute that finds the selected element in the source the page produces.
inline constexpr char HtmContextMarkerName[] = "kdiekaleleowlsjfdpqoeokflelpqzall";

class THtmTVPropManager : public ITVProp {
public:
    THtmTVPropManager(TfmeChild* frame, TSourceEditor* editor, TTVPropFrame* propFrame);

    bool Fill(bool rebuild) override;
    void Clear() override;
    void LoadValues(TStringListUTF8& names, TTVPropDataRecArray& values) override;
    void GetValueList(int propId, std::string& values, std::string& units, std::string& extra, int& kind, bool all,
                      bool hasValue) override;
    TSourceEditor* GetEditor() override { return Editor; }
    void Update() override;
    bool IsValidValue(int, const std::string&) override { return false; }
    void FormatValue(std::string& text, const std::string& name, const std::string& value) override;
    void GetContextExtra(std::string& text, int kind) override;
    uint8_t GetViewMode() override;
    void GetFileName(std::string& name) override;
    int64_t GetNewPropPos() override;
    bool SetValue(TPropTreeNode* node, int column, std::string& text) override;
    bool GetHint(const TTVPropDataRec* data, std::string& hint) override;
    bool FocusChanged(bool entered) override;

    TqxVirtualStringTree* Tree;
    TSourceEditor* Editor;
    TTVPropFrame* PropFrame;
    QComboBox* NameBox;
    TfmeChild* Frame;
    TfmeHtmChild* HtmlFrame;
    int Busy = 0;
    // Where a new attribute goes (0-based byte offset): before the tag's ">", or its "/" of "/>".
    int64_t NewPropPos = -1;
    std::string TagName;

    // The design view's element the tree shows: the tree frame's own element, else the one that
    // was selected when the tree was filled (the tree taking the focus clears the page's
    // selection, so it is kept), else the page's selected element.
    IHTMLElementPtr CurrentElement();

    // Tests answer whether the page has the focus; unset: the Qt focus decides.
    std::function<bool()> BrowserFocused;
    // Builds the source the page produces; unset: the HTML frame's own builder (tests fail it).
    std::function<void(std::string& source)> BuildSource;

private:
    bool InDesign();
    IDesignBrowser* Browser();
    bool PageHasFocus();
    IHTMLElementPtr FElement;
};

// The tag inspector's property tree frame (the inspector window sets it; none: no manager).
void SetHtmTagInspectorFrame(TTVPropFrame* frame);
TTVPropFrame* HtmTagInspectorFrame();
// Makes the active HTML frame (and a text frame of a markup script type) install a new manager in
// the tag inspector on every scope update.
void InstallHtmPropManagerFactory();

}  // namespace orvik
