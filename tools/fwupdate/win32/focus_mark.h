// The focus mark on Windows: the frame that the layout rule draws around the control with the
// keyboard's focus. A child window of its own above the controls, shaped to the frame alone and
// passing every click through; the controls clip it out of what they paint (WS_CLIPSIBLINGS), so
// a button that draws itself at once, as it does when pressed, never paints over it.
#pragma once

#include "gdi.h"

#include <windows.h>

namespace zemro::win32 {

class FocusMark {
public:
    // The mark in `parent`, hidden until it frames something. Throws std::runtime_error when the
    // window cannot be made.
    explicit FocusMark(HWND parent);
    FocusMark(const FocusMark&) = delete;
    FocusMark& operator=(const FocusMark&) = delete;

    // A frame `width` pixels wide whose outer edge is `outer`, in the parent's client area.
    void frame(const RECT& outer, int width);
    void hide();
    HWND hwnd() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;  // destroyed with its parent
};

}  // namespace zemro::win32
