// Errors that remember where they were raised, and the multi-line error report that a failed job
// puts in its log and the crash report file ends with.
#pragma once

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zemro {

// Mixed into every error raised through `raise`, so the report can name the place.
class Raised {
public:
    explicit Raised(std::source_location where, std::string kind)
        : where_(where), kind_(std::move(kind)) {}
    virtual ~Raised() = default;
    const std::source_location& where() const { return where_; }
    const std::string& kind() const { return kind_; }

private:
    std::source_location where_;
    std::string kind_;
};

// The short name of a type, without namespaces: "ISPError", "runtime_error".
std::string type_name(const std::type_info& type);

template <class E>
class Located : public E, public Raised {
public:
    Located(const std::string& message, std::source_location where)
        : E(message), Raised(where, type_name(typeid(E))) {}
};

// Throws E with the message, remembering the caller's place.
template <class E = std::runtime_error>
[[noreturn]] void raise(const std::string& message,
                        std::source_location where = std::source_location::current()) {
    throw Located<E>(message, where);
}

// Throws E as the error that the one being handled led to; the report tells both.
template <class E = std::runtime_error>
[[noreturn]] void raise_nested(const std::string& message,
                               std::source_location where = std::source_location::current()) {
    std::throw_with_nested(Located<E>(message, where));
}

// The function that `signature` (a compiler's full name of it) names, as a person reads it in a
// report: no return type, parameters or namespaces, the class and any lambda kept:
// "std::vector<unsigned char> zemro::isp::ISP::send(int) const" gives "ISP::send".
std::string short_function_name(std::string_view signature);

// Several lines that say where the error arose and end with "Kind: message". For an error raised
// while another was being handled, the earlier one comes first. No line break at the end.
std::string error_report(std::exception_ptr error);

}  // namespace zemro
