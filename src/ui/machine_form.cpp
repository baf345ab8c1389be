/*
 * Converts between a profile choice, whose numbers are optional doubles, and the texts of the
 * dialog. Both directions walk cam::ProfileNumbers() and reach each value through the entry's
 * member pointer. ReadForm fills a local choice, checks each number by itself and then the
 * resolved profile as a whole.
 */
#include "ui/machine_form.h"

#include <charconv>
#include <exception>

#include "cam/machine/profile_file.h"

namespace orvalia {

namespace {

// Text of blanks alone gives an empty string, which ReadForm takes as not given.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

MachineForm FormOf(const cam::ProfileChoice& choice, char decimal) {
    MachineForm form{choice.profile, {}, choice.inch};
    for (const cam::ProfileNumber& number : cam::ProfileNumbers()) {
        const std::optional<double>& value = choice.cut.*number.field;
        std::string text;
        if (value) {
            char digits[32];
            // Without a format, to_chars writes the shortest text that reads back as the same
            // double, at most 24 characters, so the buffer suffices. It uses a point in any
            // locale.
            const auto end = std::to_chars(digits, digits + sizeof digits, *value).ptr;
            text.assign(digits, end);
            for (char& c : text) {
                if (c == '.') c = decimal;
            }
        }
        form.numbers[std::string(number.key)] = text;
    }
    return form;
}

std::string ReadForm(const MachineForm& form, cam::ProfileChoice& choice) {
    cam::ProfileChoice read{form.profile, {}, form.inch};
    for (const cam::ProfileNumber& number : cam::ProfileNumbers()) {
        const auto field = form.numbers.find(std::string(number.key));
        if (field == form.numbers.end()) continue;
        std::string text = Trimmed(field->second);
        if (text.empty()) continue;
        // Typed in the user's locale: one decimal comma reads as a point.
        if (const std::size_t comma = text.find(','); comma != std::string::npos) text[comma] = '.';
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        const std::string label(number.label);
        // from_chars stops at the first character it cannot use, so the end is checked too:
        // "1,234.5" has become "1.234.5", parsing stops after 1.234, and the text is refused.
        if (error != std::errc() || end != text.data() + text.size()) {
            return label + ": \"" + field->second + "\" is not a number";
        }
        if (std::string problem = cam::CheckNumber(number, value); !problem.empty()) {
            return label + ": " + problem;
        }
        read.cut.*number.field = value;
    }
    try {
        if (std::string problem = cam::ProfileError(cam::ResolveProfile(read)); !problem.empty()) {
            return problem;
        }
    } catch (const std::exception& failure) {
        return failure.what();
    }
    // The only write to the caller's choice, after the last check.
    choice = read;
    return {};
}

}  // namespace orvalia
