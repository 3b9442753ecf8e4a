#include "palette.h"

#include "window_layout.h"

namespace zemro::ui {

QColor qt_colour(model::ColourRole role) { return QColor(model::colour_of(role)); }

QFont qt_font(model::FontRole role) {
    const model::layout::FontFace info = model::layout::font_of(role);
    QFont f{QString(info.family)};
    f.setPointSizeF(info.points);
    // Where the Semibold family is missing, the substitute should still read as emphasis.
    if (info.strong) f.setWeight(QFont::DemiBold);
    if (info.fixed_pitch) f.setStyleHint(QFont::Monospace);
    return f;
}

}  // namespace zemro::ui
