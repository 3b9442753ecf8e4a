// Answers the system's own dialogs of this process as a person would, from a thread of its own
// while the window's thread waits in the dialog: types a file name into the open dialog and
// presses its Open button, or reads a message box and presses OK or Cancel.
#pragma once

#include "platform_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zemro::win32::testing {

class DialogAnswerer {
public:
    // One answer for the next dialog: a file name to open (`file` set), or a button of a message
    // box (IDOK or IDCANCEL).
    struct Answer {
        std::wstring file;
        int button = IDOK;
    };
    // What a dialog showed: its title and, for a message box, its text.
    struct Seen {
        std::string title;
        std::string text;
    };

    explicit DialogAnswerer(std::vector<Answer> answers)
        : answers_(answers.begin(), answers.end()), thread_([this] { run(); }) {}
    ~DialogAnswerer() {
        stop_ = true;
        thread_.join();
        for (const std::string& problem : problems_) ADD_FAILURE() << problem;
    }

    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    // The standard dialogs' class, and the controls a person uses in them.
    static constexpr const wchar_t* DIALOG_CLASS = L"#32770";
    static constexpr int FILE_NAME_BOX = 0x47c;  // the open dialog's "File name" box
    static constexpr int MESSAGE_TEXT = 0xffff;  // a message box's text

    static BOOL CALLBACK find(HWND hwnd, LPARAM found) {
        wchar_t kind[32];
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd) &&
            GetClassNameW(hwnd, kind, 32) && std::wstring(kind) == DIALOG_CLASS) {
            *reinterpret_cast<HWND*>(found) = hwnd;
            return FALSE;
        }
        return TRUE;
    }

    static std::string text_of(HWND hwnd) {
        wchar_t buffer[4096] = {};
        SendMessageW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer));
        return utf8_from_utf16(buffer);
    }

    void run() {
        HWND answered = nullptr;
        while (!stop_) {
            HWND dialog = nullptr;
            EnumWindows(&DialogAnswerer::find, reinterpret_cast<LPARAM>(&dialog));
            if (!dialog || dialog == answered) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (dialog == nullptr) answered = nullptr;
                continue;
            }
            // Answered once its thread runs the dialog's own message loop, which is after the
            // dialog set itself up: a message sent to it comes back then.
            DWORD_PTR ignored = 0;
            SetLastError(ERROR_SUCCESS);
            if (!SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored)) {
                // A dialog that went away meanwhile (one the system made and closed again while
                // another one opens) is no answer missing: look again.
                if (!IsWindow(dialog)) continue;
                record("a dialog did not answer within 10 s");
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                answered = dialog;
                continue;
            }
            Answer answer;
            {
                std::lock_guard lock(mutex_);
                if (answers_.empty()) {
                    // More dialogs than answers: cancelled, so the click that opened it returns,
                    // and the test fails saying so.
                    problems_.push_back("a dialog came that the test had no answer for: " +
                                        text_of(dialog));
                    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                    answered = dialog;
                    continue;
                }
                answer = answers_.front();
                answers_.pop_front();
                HWND message = GetDlgItem(dialog, MESSAGE_TEXT);
                seen_.push_back({text_of(dialog), message ? text_of(message) : ""});
            }
            if (!answer.file.empty()) {
                SetDlgItemTextW(dialog, FILE_NAME_BOX, answer.file.c_str());
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            } else {
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(answer.button, BN_CLICKED), 0);
            }
            answered = dialog;
        }
    }

    void record(std::string problem) {
        std::lock_guard lock(mutex_);
        problems_.push_back(std::move(problem));
    }

    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    std::vector<std::string> problems_;  // reported as failures on the test's thread
    std::vector<Seen> seen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace zemro::win32::testing
