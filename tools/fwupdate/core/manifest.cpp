#include "manifest.h"

#include "error_report.h"
#include "text_helpers.h"
#include "utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace zemro::update {

namespace {

// Deeper than this the manifest is refused: copying or printing a value nested a hundred thousand
// levels deep (200 KB of brackets) would overflow the worker's stack. A real manifest is two
// levels deep.
constexpr int MAX_DEPTH = 64;

}  // namespace

json parse_manifest(std::span<const std::uint8_t> body) {
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    // The JSON reader would quietly skip a byte-order mark; the manifest must not have one.
    if (text.starts_with("\xEF\xBB\xBF")) raise("The manifest begins with a byte-order mark.");
    if (auto bad = first_invalid_utf8(text))
        raise(printf_text("The manifest is not valid UTF-8 (at byte %zu).", *bad));
    // The reader reports each object and array as it opens one, with the number of levels around
    // it, so a deep one is refused before any of it is built.
    const json::parser_callback_t refuse_deep = [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start ||
             event == json::parse_event_t::array_start) &&
            depth >= MAX_DEPTH)
            raise("The manifest is nested more than " + std::to_string(MAX_DEPTH) +
                  " levels deep.");
        return true;
    };
    try {
        return json::parse(text, refuse_deep);
    } catch (const json::exception& e) {
        raise(std::string("The manifest is not valid JSON: ") + e.what());
    }
}

json firmware_of(const json& manifest) {
    if (!manifest.is_object()) raise("The update server's manifest is not a JSON object.");
    const auto it = manifest.find("firmware");
    if (it == manifest.end() || is_empty_value(*it)) return json::object();
    if (!it->is_object()) raise("The manifest's \"firmware\" entry is not a JSON object.");
    return *it;
}

bool is_empty_value(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return true;
        case json::value_t::boolean: return !value.get<bool>();
        case json::value_t::number_integer: return value.get<std::int64_t>() == 0;
        case json::value_t::number_unsigned: return value.get<std::uint64_t>() == 0;
        case json::value_t::number_float: return value.get<double>() == 0.0;
        case json::value_t::string: return value.get_ref<const std::string&>().empty();
        case json::value_t::array:
        case json::value_t::object: return value.empty();
        default: return false;
    }
}

bool is_empty_at(const json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() || is_empty_value(*it);
}

std::string text_of(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    std::string text = value.dump();
    // The JSON writer gives a whole float as "2.0"; its shortest decimal form is "2".
    if (value.is_number_float() && text.ends_with(".0")) text.resize(text.size() - 2);
    return text;
}

std::string text_at(const json& object, std::string_view key) {
    return is_empty_at(object, key) ? std::string()
                                    : text_of(object.at(json::object_t::key_type(key)));
}

std::string lower_text_at(const json& object, std::string_view key) {
    return lower_ascii(text_at(object, key));
}

std::string shown_at(const json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? std::string("?") : text_of(*it);
}

std::optional<std::int64_t> whole_number(const json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double whole = std::trunc(value.get<double>());
        // Within ±2^63 the whole part converts exactly.
        if (!(std::fabs(whole) < 9223372036854775808.0)) return std::nullopt;
        return static_cast<std::int64_t>(whole);
    }
    if (!value.is_string()) return std::nullopt;
    std::string_view digits = trim(value.get_ref<const std::string&>());
    if (digits.empty()) return std::nullopt;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return negative ? -n : n;
}

}  // namespace zemro::update
