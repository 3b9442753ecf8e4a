// The dialogs of Qt, owned by a parent widget.
#pragma once

#include "dialogs.h"

class QWidget;

namespace zemro::ui {

// Keeps nothing between calls but the parent, so one instance can serve request after request, on
// the UI thread as Qt's widgets demand.
class QtDialogs : public model::Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    std::optional<std::string> open_file(const std::string& title,
                                         const std::vector<model::FileType>& types) override;
    std::optional<std::string> save_file(const std::string& name, const std::string& extension,
                                         const std::vector<model::FileType>& types) override;
    bool ask_ok_cancel(const std::string& title, const std::string& text) override;

private:
    // Not owned; it has to outlive the calls made here, since each dialog opens as its child.
    QWidget* parent_;
};

}  // namespace zemro::ui
