/*
 * Walks the text one sequence at a time and stops where utf8_sequence_length() gives 0.
 */
#include "utf8.h"

#include "text_helpers.h"

namespace zemro::update {

std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = utf8_sequence_length(text, i);
        if (len == 0) return i;
        i += len;
    }
    return std::nullopt;
}

}  // namespace zemro::update
