/*
 * Turns the text of a recorded session into RecordedCall values and turns a call back into words
 * for messages. Each line goes from parse_recording through parse_call, where the small field
 * readers check that a value is present and of the right type before converting it. They report
 * trouble by throwing, and parse_recording catches that and turns it into a Recording whose
 * problem names the line. One bad line therefore rejects the whole recording, and callers must
 * look at the problem before using the calls.
 */
#include "recording_file.h"

#include "bus.h"
#include "state_dir.h"
#include "text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace zemro::simunit {

namespace {

using json = nlohmann::json;

std::runtime_error bad(const std::string& why) { return std::runtime_error(why); }

// The reference points into the given object, so it must not outlive it. A value that is not an
// object has no fields, and ends in the same message.
const json& field(const json& call, const char* name) {
    const auto it = call.find(name);
    if (it == call.end()) throw bad(printf_text("it has no \"%s\"", name));
    return *it;
}

std::string text_field(const json& call, const char* name) {
    const json& value = field(call, name);
    if (!value.is_string()) throw bad(printf_text("\"%s\" is not a text", name));
    return value.get<std::string>();
}

// Takes two digits at a time, high digit first: "00ae" gives the bytes 0x00 and 0xae. An empty
// text gives no bytes and is no error.
std::vector<std::uint8_t> hex_field(const json& call, const char* name) {
    const std::string text = text_field(call, name);
    if (text.size() % 2 != 0)
        throw bad(printf_text("\"%s\" has an odd number of hex digits", name));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto byte = parse_hex(std::string_view(text).substr(i, 2));
        if (!byte) throw bad(printf_text("\"%s\" is not hex digits", name));
        bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
    return bytes;
}

std::uint16_t id_field(const json& call, const char* name) {
    const auto bytes = hex_field(call, name);
    if (bytes.size() != 2) throw bad(printf_text("\"%s\" is not four hex digits", name));
    // The first byte is the high one: "12ab" gives 0x12 << 8 | 0xab, which is 0x12ab.
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

template <class T>
T number_field(const json& call, const char* name) {
    const json& value = field(call, name);
    if (!value.is_number()) throw bad(printf_text("\"%s\" is not a number", name));
    return value.get<T>();
}

RecordedCall::Kind kind_of(const std::string& name) {
    using K = RecordedCall::Kind;
    if (name == "enumerate") return K::enumerate;
    if (name == "open") return K::open;
    if (name == "write") return K::write;
    if (name == "read") return K::read;
    if (name == "close") return K::close;
    throw bad("\"" + name + "\" is not a call this replay knows");
}

RecordedCall parse_call(const json& j) {
    using K = RecordedCall::Kind;
    RecordedCall c;
    c.kind = kind_of(text_field(j, "call"));
    c.seq = number_field<std::uint64_t>(j, "seq");
    c.t_ms = number_field<double>(j, "t");
    if (j.contains("error")) c.error = text_field(j, "error");
    switch (c.kind) {
        case K::enumerate:
            c.vendor_id = id_field(j, "vid");
            c.product_id = id_field(j, "pid");
            // This check also proves the key exists, which the const operator[] below needs: it
            // must not be used with a missing key.
            if (!field(j, "devices").is_array()) throw bad("\"devices\" is not a list");
            for (const json& d : j["devices"])
                c.devices.push_back({id_field(d, "vid"), id_field(d, "pid"),
                                     text_field(d, "manufacturer"), text_field(d, "product")});
            break;
        case K::open:
            c.vendor_id = id_field(j, "vid");
            c.product_id = id_field(j, "pid");
            // A failed open has no handle to record, so the field is not asked for and the handle
            // stays 0.
            if (!c.error) c.handle = number_field<int>(j, "handle");
            break;
        case K::write:
            c.handle = number_field<int>(j, "handle");
            c.bytes = hex_field(j, "bytes");
            c.result = number_field<int>(j, "result");
            break;
        case K::read:
            c.handle = number_field<int>(j, "handle");
            c.result = number_field<int>(j, "result");
            // A negative wait becomes 0, so a read never ends before it began on the recording's
            // clock.
            c.took_ms = std::max(0.0, number_field<double>(j, "ms"));
            if (c.result > 0) c.bytes = hex_field(j, "bytes");
            // With result 3 and bytes "0102" the sizes are 3 and 2, so the line is refused. A
            // result of 0 or -1 counts as 0 and matches the bytes left empty above.
            if (c.bytes.size() != static_cast<std::size_t>(std::max(c.result, 0)))
                throw bad("\"bytes\" does not hold \"result\" bytes");
            break;
        case K::close: c.handle = number_field<int>(j, "handle"); break;
    }
    return c;
}

}  // namespace

Recording parse_recording(const std::string& text) {
    Recording out;
    std::istringstream in(text);
    int line_no = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank lines are skipped, so the number matches what an editor shows.
        ++line_no;
        if (trim(line).empty()) continue;
        try {
            const json j = json::parse(line);
            if (!j.is_object()) throw bad("it is not a JSON object");
            // A line with this key describes the recording and adds no call. It is checked
            // wherever it stands, but its absence is not an error.
            if (j.contains("recording")) {
                if (!j.contains("format") || j["format"] != 1)
                    throw bad("it is a recording format this replay does not know");
                continue;
            }
            out.calls.push_back(parse_call(j));
            out.calls.back().line = line_no;
        } catch (const std::exception& e) {
            // Drops the calls already parsed, so a Recording with a problem never carries half a
            // session.
            out.calls.clear();
            out.problem = printf_text("line %d: %s", line_no, e.what());
            return out;
        }
    }
    // Replay counts the conversation calls ahead of each enumeration, so it depends on this order.
    // Calls with equal numbers keep their order in the file.
    std::stable_sort(out.calls.begin(), out.calls.end(),
                     [](const RecordedCall& a, const RecordedCall& b) { return a.seq < b.seq; });
    return out;
}

Recording read_recording(const std::filesystem::path& path) {
    const auto text = read_file(path);
    if (!text) return {{}, "the file cannot be read"};
    return parse_recording(*text);
}

std::string describe(const RecordedCall& c) {
    using K = RecordedCall::Kind;
    std::string what;
    switch (c.kind) {
        case K::enumerate: what = "enumerate " + ids_text(c.vendor_id, c.product_id); break;
        case K::open: what = "open " + ids_text(c.vendor_id, c.product_id); break;
        case K::write:
            what = printf_text("write %s on handle %d", hex(c.bytes).c_str(), c.handle);
            break;
        case K::read:
            // A failed read, with a negative result, is worded like one that timed out.
            what = c.result > 0
                       ? printf_text("read %s on handle %d", hex(c.bytes).c_str(), c.handle)
                       : printf_text("read on handle %d (nothing came)", c.handle);
            break;
        case K::close: what = printf_text("close handle %d", c.handle); break;
    }
    return what + printf_text(" (recorded call %llu, line %d)",
                              static_cast<unsigned long long>(c.seq), c.line);
}

}  // namespace zemro::simunit
