// The control bar's band engine: child controls lie as bands in rows, dragged by the user, kept
// inside the bar's width by pushing, narrowing and wrapping. Headless over a small control
// interface, so the widget (control_bar.h) and the tests drive the same rules.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace orvik {

struct TBarRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    // Left and top edges inside, right and bottom edges outside.
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    bool operator==(const TBarRect&) const = default;
};

// A child control of the bar, as the engine sees it. Bounds are in the bar's client coordinates.
class IBandControl {
public:
    virtual ~IBandControl() = default;
    virtual TBarRect BoundsRect() const = 0;
    virtual void SetBoundsRect(const TBarRect& r) = 0;
    virtual bool Visible() const = 0;
    // The minimum width constraint (0: none).
    virtual int MinWidth() const = 0;
    // Starts the drag-and-drop of the control, at once.
    virtual void BeginDrag() = 0;
};

// The drawing surface of the bar's paint.
enum TBarPenColor { bpcHighlight, bpcShadow };
class IControlBarCanvas {
public:
    virtual ~IControlBarCanvas() = default;
    // A raised inner edge around the rectangle.
    virtual void DrawRaisedEdge(const TBarRect& r) = 0;
    virtual void SetPenColor(TBarPenColor color) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;  // the end point itself is not drawn
};

enum TBandPaintOption { bpoGrabber = 1, bpoFrame = 2 };
using TBandPaintOptions = unsigned;

struct TBarBand {
    IBandControl* Control = nullptr;
    TBarRect Insets;
    bool Visible = false;
    bool NewRow = false;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int RowCount = 1;
    TBarBand* Prev = nullptr;
    TBarBand* Next = nullptr;
    bool PlacedNewRow = false;
    int PlacedLeft = 0;
    int PlacedTop = 0;
    int PlacedWidth = 0;
};

enum TBarAlign { baNone, baTop, baBottom, baLeft, baRight, baClient };

inline constexpr TBarRect DefaultBandInsets{11, 2, 2, 2};

class TqxCustomControlBar {
public:
    TqxCustomControlBar() = default;
    virtual ~TqxCustomControlBar();
    TqxCustomControlBar(const TqxCustomControlBar&) = delete;
    TqxCustomControlBar& operator=(const TqxCustomControlBar&) = delete;

    // Properties.
    bool AutoDrag = true;
    bool AutoDock = true;  // kept; nothing depends on it
    bool AutoSize = false;
    int RowSize = 26;
    bool RowSnap = true;
    TBarAlign Align = baNone;

    // Events.
    std::function<void(IBandControl* control, bool& drag)> OnBandDrag;
    std::function<void(IBandControl* control, TBarRect& insets, int& preferredSize, int& rowCount)> OnBandInfo;
    std::function<void(IBandControl* control, TBarRect& rect)> OnBandMove;
    std::function<void(IBandControl* control, IControlBarCanvas& canvas, TBarRect& rect, TBandPaintOptions& options)>
        OnBandPaint;
    std::function<void()> OnPaint;

    // Changes RowSize; with RowSnap the bands take the new row height at once, so that rows laid
    // out before and after the change are alike.
    void SetRowSize(int size);
    // Moves Control's band as if dragged so that its placed top-left lands on (X, Y).
    void MoveBand(IBandControl* control, int x, int y);
    // Makes the current placement the desired layout.
    virtual void ResetBands();
    // Lays out all bands in Rect (the client rectangle) and moves the controls.
    void AlignControls(IBandControl* aControl, const TBarRect& rect);
    // Re-runs the alignment for a change of Control (null: no particular one).
    void RealignBands(IBandControl* control);
    void Paint(IControlBarCanvas& canvas);
    virtual void DrawBand(IControlBarCanvas& canvas, IBandControl* control, TBarRect& rect);

    // Mouse, in client coordinates.
    void MouseDown(int x, int y, bool doubleClick);
    void MouseMove(int x, int y);
    void MouseUp();
    // A child control is going away.
    void ControlRemoved(IBandControl* control);
    // The auto-size answer: the size the bands need (only one of them changes, by the alignment).
    bool CanAutoSize(int& newWidth, int& newHeight) const;
    void AdjustSize();

    const std::vector<std::unique_ptr<TBarBand>>& Bands() const { return FBands; }
    TBarBand* FindBand(IBandControl* control) const;
    TBarBand* BandAtPoint(int x, int y) const;
    IBandControl* DraggedControl() const { return FDraggedControl; }
    IBandControl* LastPlacedControl() const { return FLastPlacedControl; }

protected:
    // What the engine needs of its host.
    virtual std::vector<IBandControl*> GetControls() const = 0;
    virtual TBarRect GetClientRect() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void SetHeight(int height) = 0;
    virtual bool HandleAllocated() const { return true; }
    virtual bool Destroying() const { return false; }
    virtual bool MouseCaptured() const = 0;
    virtual void SetMouseCapture(bool on) = 0;
    virtual void Repaint() = 0;

    virtual void DoBandMove(IBandControl* control, TBarRect& rect);
    virtual void DoBandPaint(IBandControl* control, IControlBarCanvas& canvas, TBarRect& rect,
                             TBandPaintOptions& options);
    virtual bool DoBeginBandDrag(IBandControl* control, int x, int y, bool fromMove);
    virtual void DoBandInfo(IBandControl* control, TBarRect& insets, int& preferredSize, int& rowCount);

private:
    struct TPlaceQueues {
        std::deque<bool> NewRows;
        std::deque<int> Indexes;
        std::deque<int> InsetSums;
    };

    TBarBand* NewBand(IBandControl* control, bool newRow, bool visible, int left, int top, int width, int height,
                      TBarBand* prev, const TBarRect& insets, int rowCount);
    void FreeBandChain(TBarBand* band);
    int IndexOf(const TBarBand* band) const;
    void RemoveBands(IBandControl* control);
    void RebuildBands();
    void PlaceBand(IBandControl* control, TBarRect rect, bool grow, int rowCount, int preferredSize, TBarRect insets,
                   bool rejoin, TBarBand* prev, TPlaceQueues& queues);
    void UpdateBands(IBandControl* aControl);
    bool PropagateToChain(TBarBand* band, int newLeft, int newWidth);
    bool LayOutPass(const TBarRect& rect, int& rowTotal, bool repeat);

    std::vector<std::unique_ptr<TBarBand>> FBands;
    bool FAligning = false;
    IBandControl* FDraggedControl = nullptr;
    IBandControl* FLastPlacedControl = nullptr;
    int FDragOffsetX = 0;
    int FDragOffsetY = 0;
    TBarBand* FPending = nullptr;
};

}  // namespace orvik
