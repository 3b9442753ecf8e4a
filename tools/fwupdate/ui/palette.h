// The window's colours and fonts, shared by every piece of the updater window.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace zemro::ui {

inline constexpr const char* INK = "#1b1d21";    // main text
inline constexpr const char* MUTED = "#6b7280";  // labels, the Details toggle, the waiting text
inline constexpr const char* LINE = "#d8dbe0";   // 1-pixel border of the cards and the log box
inline constexpr const char* BG = "#f6f7f9";     // window background
inline constexpr const char* CARD = "#ffffff";   // background of the cards

// "Segoe UI" and friends are Windows fonts; elsewhere Qt substitutes the nearest family.
QFont ui_font(double points);         // "Segoe UI"
QFont ui_font_strong(double points);  // "Segoe UI Semibold"
QFont mono_font(double points);       // "Consolas", any monospace where it is missing

}  // namespace zemro::ui
