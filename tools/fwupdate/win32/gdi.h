// Small helpers over GDI for the window: owned fonts and brushes, colours from the window's
// "#rrggbb" texts, sizes of texts, and the scaling of pixels and points for a screen's DPI.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace zemro::win32 {

// A size in pixels, in plain ints (SIZE holds LONGs, which do not mix with int in min and max).
struct Size {
    int cx = 0;
    int cy = 0;
};

// A GDI object deleted when it goes.
struct DeleteGdiObject {
    void operator()(void* object) const { DeleteObject(static_cast<HGDIOBJ>(object)); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, DeleteGdiObject>;
using Brush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, DeleteGdiObject>;

// "#rrggbb" as a GDI colour.
COLORREF colour(const char* hex);

// Distances are given for a screen of 96 dots per inch; font sizes are in points, 72 to an inch.
int scaled(int pixels, UINT dpi);
Font make_font(const wchar_t* family, int points, int weight, UINT dpi, bool fixed_pitch = false);
// The font the system gives its dialogs and message boxes, for buttons with the native look.
Font system_font(UINT dpi);

// The size of `text` in `font`: on one line, or wrapped at `wrap` pixels when that is above 0.
// Line breaks start new lines either way.
Size text_size(HFONT font, const std::wstring& text, int wrap = 0);
// The height of one line of `font` and the width of its digit zero.
Size char_size(HFONT font);

// UTF-8 text for a control: line breaks as CR LF, as the controls expect.
std::wstring control_text(const std::string& text);
// A control's text as it holds it (UTF-16, line breaks as CR LF).
std::wstring wide_text_of(HWND control);
// A control's text as UTF-8, line breaks as "\n".
std::string text_of(HWND control);

}  // namespace zemro::win32
