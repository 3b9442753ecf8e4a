// The system's own standard dialogs for the window model: the common open and save dialogs and
// an OK/Cancel message box, each owned by the window so that it stays in front of it.
#pragma once

#include "dialogs.h"

#include <windows.h>

namespace zemro::win32 {

class Win32Dialogs final : public model::Dialogs {
public:
    // The window that owns the dialogs; none until it exists.
    void set_owner(HWND owner) { owner_ = owner; }

    std::optional<std::string> open_file(const std::string& title,
                                         const std::vector<model::FileType>& types) override;
    std::optional<std::string> save_file(const std::string& name, const std::string& extension,
                                         const std::vector<model::FileType>& types) override;
    bool ask_ok_cancel(const std::string& title, const std::string& text) override;

private:
    HWND owner_ = nullptr;
};

}  // namespace zemro::win32
