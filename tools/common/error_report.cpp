#include "error_report.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace zemro {

std::string type_name(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // Keep the last component outside template brackets.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<')
            ++depth;
        else if (name[i] == '>')
            --depth;
        else if (depth == 0 && name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':')
            start = i + 2;
    }
    return name.substr(start);
}

namespace {

// A part of a qualified name that only a namespace has: lower-case words, or the compiler's name
// for an anonymous namespace, which has lost its parentheses by then.
bool namespace_like(std::string_view part) {
    if (part.empty() || part == "{anonymous}" || part == "anonymous namespace") return true;
    for (char c : part)
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

std::string short_function_name(std::string_view signature) {
    // GCC adds the template arguments of a template function after the signature.
    if (auto with = signature.find(" [with "); with != std::string_view::npos)
        signature = signature.substr(0, with);
    // Split the qualified name into its parts, dropping every parameter list and what stands
    // before the name (the return type) or after it (const, noexcept).
    struct Part {
        std::string text;
        bool function = false;  // had a parameter list
    };
    std::vector<Part> parts(1);
    int parens = 0, angles = 0;
    bool qualifiers = false;  // after a parameter list: "const", "&", "noexcept" until "::"
    for (std::size_t i = 0; i < signature.size(); ++i) {
        const char c = signature[i];
        if (c == '(') {
            if (parens++ == 0 && angles == 0 && !parts.back().text.empty())
                parts.back().function = true;
            continue;
        }
        if (c == ')') {
            --parens;
            continue;
        }
        if (parens > 0) continue;
        const bool scope =
            angles == 0 && c == ':' && i + 1 < signature.size() && signature[i + 1] == ':';
        if (scope) {
            parts.push_back({});
            qualifiers = false;
            ++i;
            continue;
        }
        if (qualifiers) continue;
        if (c == '<') ++angles;
        if (c == '>') --angles;
        if (angles == 0 && c == ' ') {
            // A space after a parameter list starts its qualifiers; one before it ends the
            // return type.
            if (parts.back().function)
                qualifiers = true;
            else
                parts.assign(1, Part{});
            continue;
        }
        parts.back().text += c;
    }
    std::size_t first = 0;
    while (first + 1 < parts.size() && !parts[first].function && namespace_like(parts[first].text))
        ++first;
    std::string name;
    for (std::size_t i = first; i < parts.size(); ++i)
        name += (i > first ? "::" : "") + parts[i].text;
    return name;
}

namespace {

struct Entry {
    std::string place;
    std::string kind;
    std::string message;
};

Entry describe(const std::exception& e) {
    Entry entry;
    if (const auto* raised = dynamic_cast<const Raised*>(&e)) {
        const auto& w = raised->where();
        entry.place = short_function_name(w.function_name()) + " (" + w.file_name() + ":" +
                      std::to_string(w.line()) + ")";
        entry.kind = raised->kind();
    } else {
        entry.kind = type_name(typeid(e));
    }
    entry.message = e.what();
    return entry;
}

// Outermost first.
void unwind(std::exception_ptr error, std::vector<Entry>& chain) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        chain.push_back(describe(e));
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
            nested && nested->nested_ptr())
            unwind(nested->nested_ptr(), chain);
    } catch (...) {
        chain.push_back({"", "unknown error", "an error of a kind this program does not know"});
    }
}

}  // namespace

std::string error_report(std::exception_ptr error) {
    std::vector<Entry> chain;
    if (error) unwind(error, chain);
    std::string out = "Error report (the first error first):";
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) out += "\n\nThe error above led to this one:";
        out +=
            "\n  raised in " + (it->place.empty() ? std::string("an unrecorded place") : it->place);
        out += "\n" + it->kind + ": " + it->message;
    }
    return out;
}

}  // namespace zemro
