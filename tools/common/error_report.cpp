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
        if (name[i] == '<') ++depth;
        else if (name[i] == '>') --depth;
        else if (depth == 0 && name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':')
            start = i + 2;
    }
    return name.substr(start);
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
        entry.place = std::string(w.function_name()) + " (" + w.file_name() + ":" +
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
        out += "\n  raised in " + (it->place.empty() ? std::string("an unrecorded place") : it->place);
        out += "\n" + it->kind + ": " + it->message;
    }
    return out;
}

}  // namespace zemro
