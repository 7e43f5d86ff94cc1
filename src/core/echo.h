// Outside text as a message shows it: every reader that names the text it refuses (a part
// file's line, a parameter file's value, a command-line value) echoes it through Echo, so
// that a message stays one short line whatever the text holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

/// The most characters of an outside text a message shows.
inline constexpr std::size_t kEchoLength = 80;
/// The most characters of a file's name a message shows: a path the system takes is shorter,
/// so a name is cut only when it is not one.
inline constexpr std::size_t kEchoNameLength = 4096;

/// The length of the UTF-8 sequence that starts text[i], or 0 when no well-formed one does.
inline std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

/// `text` as a message echoes it: control characters and bytes that are not UTF-8 shown as
/// escapes (\r, \n, \t, \x00 ...), and a text of more than `limit` characters cut there,
/// followed by how long it is ("... (52428800 bytes)").
inline std::string Echo(std::string_view text, std::size_t limit = kEchoLength) {
    std::string shown;
    std::size_t i = 0, characters = 0;
    for (; i < text.size() && characters < limit; ++characters) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (const std::size_t n = Utf8SequenceAt(text, i); n > 0) {
                shown += text.substr(i, n);
                i += n;
                continue;
            }
        }
        static constexpr char kHex[] = "0123456789abcdef";
        if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 15];
        }
        ++i;
    }
    if (i < text.size()) shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

/// A message that quotes `text` (a conversion's, which the windows show as it is) with that
/// text echoed as Echo shows it.
inline std::string EchoedIn(std::string message, std::string_view text) {
    const auto at = message.find(text);
    if (!text.empty() && at != std::string::npos) message.replace(at, text.size(), Echo(text));
    return message;
}

}  // namespace core
