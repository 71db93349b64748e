// Named window layouts: which tool windows and toolbar bands are visible, the sizes of the dock
// panels and the positions of the bands, one ini file per layout ("default.lyt", "debug.lyt").
// The manager works over a small interface of layout components, which the window's docking code
// implements for the control bar, the tool windows and the dock panels.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orvik {

enum class TLayoutKind { Other, ControlBar, Form, DockPanel, DockSite };
enum class TPanelAlign { None, Bottom, Left, Right };

// One band (a control) of a control bar.
struct TLayoutBand {
    std::string Name;
    bool Visible = true;
    bool Enabled = true;
    int Left = 0;
    int Top = 0;
};

class ILayoutComponent {
public:
    virtual ~ILayoutComponent() = default;
    virtual std::string Name() const = 0;
    virtual TLayoutKind Kind() const = 0;

    // ---- control bar ----
    virtual std::vector<TLayoutBand> Bands() const { return {}; }
    virtual void BeginAlign() {}
    virtual void EndAlign() {}
    virtual void SetBandVisible(const std::string& band, bool visible) {}
    // The bar's programmatic band move.
    virtual void MoveBand(const std::string& band, int left, int top) {}

    // ---- form (a tool window) ----
    virtual bool IsDocked() const { return false; }
    // Docked: shown in its site; else its own visibility.
    virtual bool IsShown() const { return false; }
    virtual void ShowDockable(bool show) {}
    virtual void SetVisible(bool visible) {}
    virtual int Width() const { return 0; }
    virtual int Height() const { return 0; }

    // ---- dock panel ----
    virtual TPanelAlign Align() const { return TPanelAlign::None; }
    virtual bool Collapsed() const { return false; }
    virtual void SetCollapsed(bool collapsed) {}
    // Height of a bottom panel, width of a left or right one.
    virtual int Size() const { return 0; }
    virtual void SetSize(int size) {}

    // ---- dock site (the window's docking as a whole) ----
    // Where each window docks, its book, the front page of each book and the size of each book.
    virtual std::string State() const { return {}; }
    virtual void SetState(const std::string& state) {}
};

class TLayoutManager {
public:
    TLayoutManager();
    ~TLayoutManager();
    TLayoutManager(const TLayoutManager&) = delete;
    TLayoutManager& operator=(const TLayoutManager&) = delete;

    // Appends the component; the manager owns it. The caller reports a freed component's end with
    // ComponentFreed, after which it is never touched.
    ILayoutComponent* RegisterComponent(std::unique_ptr<ILayoutComponent> component);
    void ComponentFreed(ILayoutComponent* component);
    const std::vector<std::unique_ptr<ILayoutComponent>>& Components() const { return FComponents; }

    // Switches to a layout; an empty name means "default".
    void SetLayout(const std::string& name);
    // Writes the current layout file (nothing before the first switch).
    void SaveLayout();
    bool GetLayoutFileName(std::string& path);

    const std::string& LayoutName() const { return FLayoutName; }
    // The folder of the layout files; empty or missing: the per-user program folder.
    std::string LayoutFolder;

    // Test support: forgets the layout name and every component.
    void Reset();

private:
    void LoadLayout(const std::string& path);

    std::string FLayoutName;
    std::vector<std::unique_ptr<ILayoutComponent>> FComponents;
};

// The program's one layout manager.
TLayoutManager& GetLayoutManager();

}  // namespace orvik
