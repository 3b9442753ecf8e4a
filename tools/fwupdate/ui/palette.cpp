#include "palette.h"

namespace zemro::ui {

namespace {

QFont font(const char* family, double points) {
    QFont f{QString(family)};
    f.setPointSizeF(points);
    return f;
}

}  // namespace

QFont ui_font(double points) { return font("Segoe UI", points); }

QFont ui_font_strong(double points) {
    QFont f = font("Segoe UI Semibold", points);
    // Where the Semibold family is missing, the substitute should still read as emphasis.
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont mono_font(double points) {
    QFont f = font("Consolas", points);
    f.setStyleHint(QFont::Monospace);
    return f;
}

}  // namespace zemro::ui
