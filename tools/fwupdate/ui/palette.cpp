#include "palette.h"

namespace zemro::ui {

QColor DOT(const QString& state) {
    if (state == "busy") return QColor("#d79a2b");  // amber: under way, or waiting for the person
    if (state == "ok") return QColor("#2e9451");    // green
    if (state == "bad") return QColor("#c0392b");   // red
    return QColor("#b6bcc6");                       // grey: idle, or a name we do not know
}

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
