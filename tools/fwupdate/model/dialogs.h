// The toolkit's standard dialogs, behind one seam so the window's tests can answer them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace zemro::ui {

// A file type offered by a file dialog: its name and its pattern ("Text", "*.txt").
using FileType = std::pair<std::string, std::string>;

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The open-file dialog; the first type is chosen at the start. None when cancelled.
    virtual std::optional<std::string> open_file(const std::string& title,
                                                 const std::vector<FileType>& types) = 0;

    // The save-file dialog: proposes `name`, adds `extension` to a name given without one and
    // asks before replacing a file. None when cancelled.
    virtual std::optional<std::string> save_file(const std::string& name,
                                                 const std::string& extension,
                                                 const std::vector<FileType>& types) = 0;

    // An OK/Cancel question; true for OK.
    virtual bool ask_ok_cancel(const std::string& title, const std::string& text) = 0;
};

// The dialogs of Qt, owned by `parent`.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    std::optional<std::string> open_file(const std::string& title,
                                         const std::vector<FileType>& types) override;
    std::optional<std::string> save_file(const std::string& name, const std::string& extension,
                                         const std::vector<FileType>& types) override;
    bool ask_ok_cancel(const std::string& title, const std::string& text) override;

private:
    QWidget* parent_;
};

}  // namespace zemro::ui
