// A control-bar canvas that records what is drawn: the raised edges and the lines with their pen.
#pragma once

#include "widgets/controlbar/band_engine.h"

#include <vector>

namespace orvik::test {

struct TDrawnLine {
    TBarPenColor Pen;
    int X1, Y1, X2, Y2;
};

class TRecordingBarCanvas : public IControlBarCanvas {
public:
    std::vector<TBarRect> Edges;
    std::vector<TDrawnLine> Lines;

    void DrawRaisedEdge(const TBarRect& r) override { Edges.push_back(r); }
    void SetPenColor(TBarPenColor color) override { Pen = color; }
    void MoveTo(int x, int y) override {
        X = x;
        Y = y;
    }
    void LineTo(int x, int y) override {
        Lines.push_back({Pen, X, Y, x, y});
        X = x;
        Y = y;
    }
    // A grabber is two highlight lines and two shadow lines.
    int Grabbers() const {
        int highlight = 0;
        for (const auto& l : Lines) highlight += l.Pen == bpcHighlight;
        return highlight / 2;
    }

private:
    TBarPenColor Pen = bpcShadow;
    int X = 0;
    int Y = 0;
};

}  // namespace orvik::test
