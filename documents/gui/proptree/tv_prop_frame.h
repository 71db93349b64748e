// The property tree frame: the properties of one thing being edited (a CSS rule, an HTML element)
// as a Name/Value tree, every edit written back into the document text. What is shown and how it
// is written comes from the property manager.
#pragma once

#include <QWidget>

#include <any>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/text/prop_data_rec.h"

class QComboBox;
class QSplitter;

namespace orvik {

class ITVProp;
class TqxVirtualStringTree;
class TqxVTTwoCmbEditor;
struct TPropTreeNode;

class TTVPropFrame : public QWidget {
    Q_OBJECT
public:
    explicit TTVPropFrame(QWidget* owner = nullptr);
    ~TTVPropFrame() override;

    TqxVirtualStringTree* tv1;
    QSplitter* Splitter1;
    QComboBox* cmb1;

    // The design view's element being edited (the HTML side sets it; empty for CSS).
    std::any Element;
    std::string EditText;
    std::vector<int> ExpandedIds;
    std::shared_ptr<ITVProp> Manager;
    bool Updating = false;
    int EditCount = -1;
    int EditLimit = -1;
    TTVPropDataRecArray LoadedValues;
    bool DesignFlag = false;
    std::string ForbiddenChars;

    void SetElement(std::any element) { Element = std::move(element); }
    void SetManager(std::shared_ptr<ITVProp> manager) { Manager = std::move(manager); }
    // Re-reads the values of the current rule or element.
    void Refresh();
    void GetExpandedIds(std::string& text) const;
    void SetExpandedIds(const std::string& text);

    // The context key the value editor hands to its chooser.
    std::string ContextKey(int kind);
    // The shorthand's value from its children.
    std::string ComposeValue(TPropTreeNode* parent);
    // Spreads a shorthand's value over its children.
    void DistributeValue(TPropTreeNode* parent);

    // ---- the tree's handlers ----
    std::string tv1GetText(TPropTreeNode* node, int column);
    bool tv1Editing(TPropTreeNode* node, int column);
    void tv1Enter();
    void tv1Exit();
    void tv1FocusChanged(TPropTreeNode* node, int column);
    void tv1NewText(TPropTreeNode* node, int column, std::string text);
    QWidget* tv1CreateEditor(TPropTreeNode* node, int column, QWidget* parent);
    bool tv1PaintText(TPropTreeNode* node);
    int tv1CompareNodes(TPropTreeNode* a, TPropTreeNode* b);
    void tv1Expanded(TPropTreeNode* node);
    void tv1Collapsed(TPropTreeNode* node);

    // Where the frame shows a status hint (the main window's status bar by default).
    std::function<void(const std::string& text)> OnStatusHint;
};

}  // namespace orvik
