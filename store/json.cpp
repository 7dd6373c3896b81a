/*
 * Compares JSON records, escapes outside bytes for storage in them, and parses documents under a
 * depth limit. FirstDifference looks up each requested key with Member and lets DifferenceAt
 * descend through objects until it can name one differing part. Absence is treated in two ways:
 * Member turns a missing key into null for comparison, while Field throws UsageError.
 */
#include "store/json.h"

#include <cstdio>

#include "store/input_text.h"

namespace orlimar {

namespace {

// The result refers into `object` or to the static null, so it is valid only while `object` lives.
// A missing key therefore equals one that holds null.
const Json& Member(const Json& object, const std::string& key) {
    static const Json kNothing;
    return object.is_object() && object.contains(key) ? object.at(key) : kNothing;
}

std::string DifferenceAt(const Json& there, const Json& here, const std::string& name) {
    // Objects of this ordered type compare equal only with their members in the same order, so a
    // mismatch here is not yet a difference.
    if (there == here) {
        return "";
    }
    if (there.is_object() && here.is_object()) {
        // "sweep" holds everything else; its parts are named on their own.
        const std::string prefix = name == "sweep" ? "" : name + ".";
        // Both sides are walked so that a member found only in `here` is noticed too; it is
        // reported as "null there".
        for (const Json* side : {&there, &here}) {
            for (const auto& item : side->items()) {
                const std::string difference = DifferenceAt(
                    Member(there, item.key()), Member(here, item.key()), prefix + item.key());
                if (!difference.empty()) {
                    return difference;
                }
            }
        }
        return "";  // the same members, in another order
    }
    if (there.is_array() && here.is_array() && there.size() == here.size()) {
        bool same = true;
        for (std::size_t i = 0; i < there.size() && same; ++i) {
            // Only whether a difference exists matters here; its text is dropped, and the array is
            // reported as a whole under its own name.
            same = DifferenceAt(there[i], here[i], name).empty();
        }
        if (same) {
            return "";  // elements that differ only in the order of their members
        }
    }
    const auto show = [](const Json& value) {
        return value.is_string() ? value.get<std::string>() : value.dump();
    };
    const std::string a = show(there);
    const std::string b = show(here);
    if (a.size() > 40 || b.size() > 40) {
        return "not the same " + name;
    }
    return name + ": " + a + " there, " + b + " here";
}

}  // namespace

// Keys are tried in the order given, and members outside `keys` are never compared.
std::string FirstDifference(const Json& there, const Json& here,
                            const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        const std::string difference = DifferenceAt(Member(there, key), Member(here, key), key);
        if (!difference.empty()) {
            return difference;
        }
    }
    return "";
}

std::string JsonText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = Utf8Length(bytes);
        if (length == 0) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(bytes[0]));
            text += escaped;
            bytes.remove_prefix(1);
        } else {
            // Doubling the backslash keeps the escapes reversible: the typed characters \x41
            // become \\x41, which cannot be mistaken for an escaped byte.
            text += bytes[0] == '\\' ? std::string_view("\\\\") : bytes.substr(0, length);
            bytes.remove_prefix(length);
        }
    }
    return text;
}

const Json& Field(const Json& object, const std::string& key, const std::string& source) {
    if (!object.is_object() || !object.contains(key)) {
        throw UsageError(source + ": no '" + key + "'");
    }
    return object.at(key);
}

Json ParseJsonLimited(std::string_view text, const std::string& source) {
    // Refused as the parser opens the level too many, before anything deeper is read: comparing,
    // printing or freeing a deeper document would recurse once per level.
    struct TooDeep {};
    // The outermost array or object opens at depth 0, so 64 levels pass and the 65th, at depth 64,
    // throws.
    const Json::parser_callback_t limit = [](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start ||
             event == Json::parse_event_t::array_start) &&
            depth >= MaxJsonDepth) {
            throw TooDeep{};
        }
        return true;
    };
    Json document;
    try {
        // The false turns off the parser's own exceptions: malformed text comes back as a
        // discarded value, tested below, while TooDeep still passes through.
        document = Json::parse(text, limit, false);
    } catch (const TooDeep&) {
        throw UsageError("'" + source + "' nests arrays and objects more than " +
                         std::to_string(MaxJsonDepth) + " levels deep");
    }
    if (document.is_discarded()) {
        throw UsageError("'" + source + "' is not JSON");
    }
    return document;
}

}  // namespace orlimar
