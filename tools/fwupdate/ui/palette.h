// The window's colours and fonts in Qt's terms, from the window's description and layout rule.
#pragma once

#include "window_description.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace zemro::ui {

// The colour of a role.
QColor qt_colour(model::ColourRole role);
// The font of a role. "Segoe UI" and friends are Windows fonts; elsewhere Qt substitutes the
// nearest family, and a strong face keeps its weight.
QFont qt_font(model::FontRole role);

}  // namespace zemro::ui
