/*
 * Turns colour texts, point sizes and 96-DPI distances into GDI values, and converts text between
 * UTF-8 and what the controls hold. Both measuring functions go through with_font, which borrows
 * the screen DC for one measurement. No state is kept between calls, and the caller owns each font
 * made here through Font.
 */
#include "gdi.h"

#include "platform_text.h"

#include <cstdlib>

namespace zemro::win32 {

// Skips the '#', so "#ff8000" parses to 0xff8000 and gives 255, 128, 0. COLORREF keeps red in its
// low byte, so the parsed value cannot be used directly.
COLORREF colour(const char* hex) {
    const unsigned long value = std::strtoul(hex + 1, nullptr, 16);
    return RGB((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

int scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), 96); }

Font make_font(const wchar_t* family, int points, int weight, UINT dpi, bool fixed_pitch) {
    LOGFONTW f{};
    // Negative asks for the character height, positive would mean the cell height: 9 points at 96
    // DPI give -12.
    f.lfHeight = -MulDiv(points, static_cast<int>(dpi), 72);
    f.lfWeight = weight;
    f.lfCharSet = DEFAULT_CHARSET;
    f.lfQuality = CLEARTYPE_QUALITY;
    // Where the family is missing, the substitute keeps at least the pitch.
    f.lfPitchAndFamily = fixed_pitch ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
    wcsncpy_s(f.lfFaceName, family, _TRUNCATE);
    return Font(CreateFontIndirectW(&f));
}

Font system_font(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return Font(CreateFontIndirectW(&metrics.lfMessageFont));
    return make_font(L"Segoe UI", 9, FW_NORMAL, dpi);
}

namespace {

// Measures with a screen DC that has `font` selected.
template <class Measure>
auto with_font(HFONT font, Measure measure) {
    HDC dc = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, font);
    auto result = measure(dc);
    // The DC must let go of the caller's font before it is released.
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return result;
}

}  // namespace

Size text_size(HFONT font, const std::wstring& text, int wrap) {
    return with_font(font, [&](HDC dc) {
        RECT r{0, 0, wrap > 0 ? wrap : 100000, 0};
        UINT flags = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | DT_LEFT;
        if (wrap > 0) flags |= DT_WORDBREAK;
        const std::wstring shown = text.empty() ? L" " : text;  // an empty label keeps its line
        DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &r, flags);
        return Size{static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top)};
    });
}

Size char_size(HFONT font) {
    return with_font(font, [](HDC dc) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SIZE zero{};
        GetTextExtentPoint32W(dc, L"0", 1, &zero);
        return Size{static_cast<int>(zero.cx), static_cast<int>(metrics.tmHeight)};
    });
}

std::wstring control_text(const std::string& text) {
    std::wstring wide;
    for (wchar_t c : utf16_from_utf8(text)) {
        // Expects bare "\n": text already holding CR LF would come out as CR CR LF.
        if (c == L'\n') wide += L'\r';
        wide += c;
    }
    return wide;
}

std::wstring wide_text_of(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    // The reported length may exceed the real one, so the string shrinks to the count copied,
    // which also drops the terminator's place.
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), length + 1)));
    return text;
}

std::string text_of(HWND control) {
    std::wstring text = wide_text_of(control);
    std::erase(text, L'\r');
    return utf8_from_utf16(text);
}

}  // namespace zemro::win32
