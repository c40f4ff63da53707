// The bitmap window: an FLTK widget that shows one display surface 1:1 from
// its top-left corner and white where the surface does not reach, and the
// draws of a surface into the widget being drawn. The library's one file of
// toolkit code; the programs derive their picture windows from the widget
// or place it in their dialogs.
#pragma once

#include <FL/Fl_Widget.H>

#include <cstdint>

#include "Libs/Orbenlib/display_surface.h"
#include "Libs/Orbenlib/toolrect.h"

struct BitmapWndRecord {
    DisplaySurface* surface;  // none: the widget is white
    int32_t owned;            // 1: the widget frees the surface when it is replaced or destroyed
};

class BitmapWnd : public Fl_Widget {
public:
    BitmapWnd(int x, int y, int w, int h, const char* label = nullptr);
    ~BitmapWnd() override;
    BitmapWnd(const BitmapWnd&) = delete;
    BitmapWnd& operator=(const BitmapWnd&) = delete;

    BitmapWndRecord& Record() { return record_; }

protected:
    // The damaged area from the same place of the surface, clipped to the
    // surface; white elsewhere and everywhere without a surface.
    void draw() override;

private:
    BitmapWndRecord record_{nullptr, 0};
};

// Attaches surface to the bitmap window: the same surface again answers 1 at
// once; otherwise a previous owned surface is freed, the new one and owned
// are kept and the widget is drawn again at once, answering 1. 0 when widget
// is not a bitmap window.
int SetBitmapWndSurface(Fl_Widget* widget, DisplaySurface* surface, int owned);
// The attached surface; none also when widget is not a bitmap window.
DisplaySurface* GetBitmapWndSurface(Fl_Widget* widget);

// Inside a widget's draw: copies the source rectangle of the surface (cut to
// the surface) 1:1 to (x, y) of the window being drawn. Nothing while the
// surface mode is not 200.
void GDIBM_BlitRect(int32_t x, int32_t y, const DisplaySurface* surface, const TOOLRECT* source);
// The whole surface with its top-left corner at (x, y).
void GDIBM_Blit(int32_t x, int32_t y, const DisplaySurface* surface);
