// The Details log's text view: plain text with inner margins of 8 pixels at the sides and 6
// above and below, drawn in the card's colour.
#pragma once

#include <QPlainTextEdit>

namespace zemro::ui {

class LogView : public QPlainTextEdit {
public:
    explicit LogView(QWidget* parent) : QPlainTextEdit(parent) {
        setViewportMargins(8, 6, 8, 6);  // protected in Qt, hence this small class
    }
};

}  // namespace zemro::ui
