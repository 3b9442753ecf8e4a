#include "cli_style.h"

#include "project_version.h"

#include <cctype>
#include <iostream>
#include <memory>
#include <sstream>

namespace zemro {

namespace {

bool shown(const CLI::Option* opt) { return !opt->get_group().empty(); }

// Every line of the help and the usage fits an 80-column console without touching its last
// column, where some consoles already break the line.
constexpr std::size_t kLineWidth = 79;
// Where the option's help texts start.
constexpr std::size_t kHelpColumn = 28;

// `start` followed by `words`, each after a space, broken into lines of at most `width`
// characters; a broken line goes on after `indent` spaces. A word longer than a line gets a line
// of its own.
std::string fill(std::string start, const std::vector<std::string>& words, std::size_t width,
                 std::size_t indent) {
    std::string text = std::move(start);
    std::size_t column = text.size();
    bool line_empty = text.empty();
    for (const std::string& word : words) {
        if (!line_empty && column + 1 + word.size() > width) {
            text += "\n" + std::string(indent, ' ');
            column = indent;
            line_empty = true;
        }
        if (!line_empty) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        line_empty = false;
    }
    return text;
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The name of an option's value: the one given with option_text, else its long name in capitals.
std::string value_name(const CLI::Option* opt) {
    std::string value = opt->get_option_text();
    if (value.empty())
        for (unsigned char c : opt->get_lnames().front())
            value += c == '-' ? '_' : static_cast<char>(std::toupper(c));
    return value;
}

// A flag expects no value at all (CLI11 gives it a type size all the same).
bool takes_value(const CLI::Option* opt) { return opt->get_expected_max() > 0; }

// "[-h]" for an option with a short name, else "[--name]", with its value's name.
std::string usage_item(const CLI::Option* opt) {
    std::string item = opt->get_snames().empty() ? "--" + opt->get_lnames().front()
                                                 : "-" + opt->get_snames().front();
    if (takes_value(opt)) item += " " + value_name(opt);
    return "[" + item + "]";
}

class CommonFormatter : public CLI::Formatter {
public:
    CommonFormatter() { column_width(kHelpColumn); }
    std::string make_usage(const CLI::App* app, std::string) const override {
        return usage_line(*app) + "\n";
    }
    // One line break at the end, where CLI11 leaves an empty line or two.
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override {
        std::string help = CLI::Formatter::make_help(app, std::move(name), mode);
        while (help.ends_with("\n\n")) help.pop_back();
        return help;
    }
    std::string make_description(const CLI::App* app) const override {
        return fill("", words_of(app->get_description()), kLineWidth, 0) + "\n\n";
    }
    // The help text in the column after the names; CLI11 indents each line after the first.
    std::string make_option_desc(const CLI::Option* opt) const override {
        return fill("", words_of(opt->get_description()), kLineWidth - kHelpColumn, 0);
    }
    // "-h, --help" rather than CLI11's "-h,--help".
    std::string make_option_name(const CLI::Option* opt, bool positional) const override {
        std::string names = CLI::Formatter::make_option_name(opt, positional);
        for (auto at = names.find(','); at != std::string::npos; at = names.find(',', at + 2))
            names.insert(at + 1, " ");
        return names;
    }
    // An option without a help text ends its line without padding.
    std::string make_option(const CLI::Option* opt, bool positional) const override {
        std::string line = CLI::Formatter::make_option(opt, positional);
        while (line.size() > 1 && line[line.size() - 2] == ' ') line.erase(line.size() - 2, 1);
        return line;
    }
    // The value's name as the usage line writes it, not CLI11's type ("TEXT", "INT").
    std::string make_option_opts(const CLI::Option* opt) const override {
        return takes_value(opt) ? " " + value_name(opt) : "";
    }
};

}  // namespace

void use_common_style(CLI::App& cli, std::function<std::string()> version) {
    cli.formatter(std::make_shared<CommonFormatter>());
    cli.set_help_flag("-h,--help", "show this help and end");
    cli.set_version_flag("--version", std::move(version), "show the version and end");
}

std::string usage_line(const CLI::App& cli) {
    const std::string start = "usage: " + cli.get_name();
    std::vector<std::string> items;
    for (const CLI::Option* opt : cli.get_options(shown)) items.push_back(usage_item(opt));
    return fill(start, items, kLineWidth, start.size() + 1);
}

std::string command_line_error(const CLI::App& cli, const std::string& why) {
    return usage_line(cli) + "\n" + cli.get_name() + ": error: " + why + "\n";
}

std::optional<int> parse_in_common_style(CLI::App& cli, std::vector<std::string> words) {
    try {
        cli.parse(words);
    } catch (const CLI::CallForHelp&) {
        std::cout << cli.help();
        return 0;
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << command_line_error(cli, e.what());
        return 2;
    }
    return std::nullopt;
}

std::optional<std::string> switch_given_a_value(const CLI::App& cli,
                                                const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        if (w == "--") break;
        const auto equals = w.find('=');
        if (!w.starts_with("--") || equals == std::string::npos) continue;
        const std::string name = w.substr(0, equals);
        const CLI::Option* opt = cli.get_option_no_throw(name);
        if (opt && !takes_value(opt)) return name + " takes no value";
    }
    return std::nullopt;
}

std::string version_line(const CLI::App& cli) {
    return cli.get_name() + " " + std::string(PROJECT_VERSION);
}

}  // namespace zemro
