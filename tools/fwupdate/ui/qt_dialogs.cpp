/*
 * Opens modal Qt dialogs over the parent and turns their answers into standard types. Both file
 * dialogs share the filter builder and `chosen`, so a cancelled dialog and an empty selection
 * alike come back as no value. Each call returns only once the person has answered; Qt's nested
 * event loop keeps timers and queued events running meanwhile.
 */
#include "qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace zemro::ui {

namespace {

QStringList name_filters(const std::vector<model::FileType>& types) {
    QStringList filters;
    // A type named Firmware with the pattern *.bin becomes `Firmware (*.bin)`, the form in which
    // Qt reads the patterns from the brackets.
    for (const auto& [name, pattern] : types)
        filters << QString::fromStdString(name + " (" + pattern + ")");
    return filters;
}

std::optional<std::string> chosen(const QFileDialog& dialog, int result) {
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

}  // namespace

std::optional<std::string> QtDialogs::open_file(const std::string& title,
                                                const std::vector<model::FileType>& types) {
    QFileDialog dialog(parent_, QString::fromStdString(title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(name_filters(types));
    return chosen(dialog, dialog.exec());
}

std::optional<std::string> QtDialogs::save_file(const std::string& name,
                                                const std::string& extension,
                                                const std::vector<model::FileType>& types) {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(name_filters(types));
    QString suffix = QString::fromStdString(extension);
    // `.log` becomes `log`; Qt puts the dot in itself when it completes a name typed without a
    // suffix.
    if (suffix.startsWith('.')) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(QString::fromStdString(name));
    return chosen(dialog, dialog.exec());  // Qt asks before replacing a file by default
}

bool QtDialogs::ask_ok_cancel(const std::string& title, const std::string& text) {
    const auto answer =
        QMessageBox::question(parent_, QString::fromStdString(title), QString::fromStdString(text),
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    // Escape or closing the box counts as Cancel and gives false; Enter takes the default, OK.
    return answer == QMessageBox::Ok;
}

}  // namespace zemro::ui
