// The toolkit's standard dialogs, behind one seam: each front end answers them with its own, and
// the window model's tests answer them from a list.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zemro::model {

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

}  // namespace zemro::model
