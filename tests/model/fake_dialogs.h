// Dialogs that a test answers: each from a list the test fills, with a record of what was asked.
#pragma once

#include "dialogs.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace zemro::model::testing {

// Answers each dialog from a list the test fills; records what was asked.
struct FakeDialogs : Dialogs {
    std::deque<std::optional<std::string>> save_answers;
    std::deque<std::optional<std::string>> open_answers;
    std::deque<bool> ok_answers;
    std::vector<std::string> asked;
    std::vector<std::string> questions;   // the texts of the OK/Cancel questions
    std::vector<std::string> open_types;  // the file types each open-file dialog offered

    std::optional<std::string> open_file(const std::string& title,
                                         const std::vector<FileType>& types) override {
        std::string filters;
        for (const auto& [type, pattern] : types)
            filters += (filters.empty() ? "" : ", ") + type + " " + pattern;
        asked.push_back("open: " + title);
        open_types.push_back(filters);
        return take(open_answers);
    }
    std::optional<std::string> save_file(const std::string& name, const std::string& extension,
                                         const std::vector<FileType>& types) override {
        std::string filters;
        for (const auto& [type, pattern] : types) filters += type + " " + pattern;
        asked.push_back("save: " + name + " " + extension + " " + filters);
        return take(save_answers);
    }
    bool ask_ok_cancel(const std::string& title, const std::string& text) override {
        asked.push_back("ask: " + title);
        questions.push_back(text);
        if (ok_answers.empty()) return false;
        const bool answer = ok_answers.front();
        ok_answers.pop_front();
        return answer;
    }

private:
    static std::optional<std::string> take(std::deque<std::optional<std::string>>& answers) {
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace zemro::model::testing
