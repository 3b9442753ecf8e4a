// The window's colours and fonts, shared by every piece of the updater window.
#pragma once

#include "colours.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace zemro::ui {

using model::BG;
using model::CARD;
using model::INK;
using model::LINE;
using model::MUTED;

// "Segoe UI" and friends are Windows fonts; elsewhere Qt substitutes the nearest family.
QFont ui_font(double points);         // "Segoe UI"
QFont ui_font_strong(double points);  // "Segoe UI Semibold"
QFont mono_font(double points);       // "Consolas", any monospace where it is missing

}  // namespace zemro::ui
