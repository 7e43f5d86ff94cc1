// Reading and checking the line-based files the parts write: a checksum over the text, and a
// reader of lines that names the file and the line in every failure. Plain C++.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/echo.h"
#include "files/part.h"
#include "numtext/numtext.h"
#include "params/paramfile.h"

namespace parts::lines {

/// FNV-1a, 64 bits: enough to tell a damaged or cut file from a whole one.
inline std::uint64_t Checksum(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

inline std::string Hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

/// Reads a file's lines in order; every failure raises PartError naming the file and the line.
class Reader {
  public:
    Reader(std::string_view text, const std::string& name) : text_(text), name_(name) {}

    [[noreturn]] void Fail(const std::string& why) const {
        throw PartError(
            core::Failure::OfFile(core::Echo(name_, core::kEchoNameLength), number_, why).Text());
    }

    bool AtEnd() const { return text_.empty(); }

    /// The next line as it is.
    std::string_view Line() {
        if (text_.empty()) Fail("the file ends too soon");
        ++number_;
        const auto end = text_.find('\n');
        const std::string_view line = text_.substr(0, end);
        text_ = end == std::string_view::npos ? std::string_view{} : text_.substr(end + 1);
        return line;
    }

    /// The next line, left to be read.
    std::string_view Peek() const { return text_.substr(0, text_.find('\n')); }

    /// The next line, which must start with `keyword` and a space (or be the keyword alone
    /// when `rest` may be empty); what follows.
    std::string_view Next(std::string_view keyword) {
        const std::string_view line = Line();
        if (line == keyword) return {};
        if (line.size() <= keyword.size() || line.substr(0, keyword.size()) != keyword ||
            line[keyword.size()] != ' ')
            Fail("\"" + std::string(keyword) + "\" expected");
        return line.substr(keyword.size() + 1);
    }
    /// The next word of `rest`, moved past it.
    std::string_view Word(std::string_view& rest) {
        const auto space = rest.find(' ');
        const std::string_view word = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
        if (word.empty()) Fail("a value is missing");
        return word;
    }
    /// A whole number of `rest` in lo ... hi.
    std::int64_t Number(std::string_view& rest, std::int64_t lo, std::int64_t hi) {
        const std::string_view word = Word(rest);
        std::int64_t v = 0;
        const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
        if (ec != std::errc() || end != word.data() + word.size() || v < lo || v > hi)
            Fail("\"" + core::Echo(word) + "\" is not a number in " + std::to_string(lo) + " ... " +
                 std::to_string(hi));
        return v;
    }
    void Done(std::string_view rest) {
        if (!rest.empty()) Fail("more than the line should hold");
    }

  private:
    std::string_view text_;
    const std::string& name_;
    int number_ = 0;
};

/// A setup as lines: "setup KEY TEXT" for every parameter, "integrator NAME" for another than
/// the model's, "hit_points" when asked for, then "max_steps N".
inline std::string SetupLines(const Setup& setup) {
    std::string text;
    for (const params::SetupEntry& e : params::SetupEntries(setup.texts, setup.integrator))
        text +=
            (e.row >= 0 ? std::string("setup ") + e.key : std::string(e.key)) + ' ' + e.text + '\n';
    if (setup.hitPoints) text += "hit_points\n";
    return text + "max_steps " + std::to_string(setup.maxSteps) + '\n';
}
/// Reads what SetupLines writes.
inline Setup ReadSetup(Reader& r) {
    Setup setup;
    setup.texts = params::DefaultTexts('.');
    // The rows' entries in the order they are written; the integrator's may follow.
    for (const params::SetupEntry& e : params::SetupEntries(setup.texts, setup.integrator)) {
        std::string_view rest = r.Next("setup");
        const std::string_view key = r.Word(rest);
        if (key != e.key) r.Fail("the setup's key \"" + std::string(e.key) + "\" expected");
        // A text that Accept could not convert was never a run's: the program writes only
        // setups it has converted.
        try {
            params::ConvertText(e.row, rest);
        } catch (const core::ConvertError& error) {
            r.Fail(std::string(e.key) + ": " + params::ConvertFailure(e.row, rest, error));
        }
        setup.texts[e.row] = std::string(rest);
    }
    const std::string integrator = std::string(params::kIntegratorKey) + ' ';
    if (r.Peek().substr(0, integrator.size()) == integrator) {
        std::string_view rest = r.Next(params::kIntegratorKey);
        const std::string_view name = r.Word(rest);
        if (!engine::IntegratorOf(name, setup.integrator) ||
            setup.integrator == engine::Integrator::Model)
            r.Fail("an integrator (" + engine::IntegratorList().substr(7) + ") expected");
        r.Done(rest);
    }
    if (r.Peek() == "hit_points") {
        std::string_view rest = r.Next("hit_points");
        r.Done(rest);
        setup.hitPoints = true;
    }
    std::string_view rest = r.Next("max_steps");
    setup.maxSteps = r.Number(rest, 0, INT64_MAX);
    r.Done(rest);
    return setup;
}

/// A file written with CRLF line ends (a part copied through a system that writes them) as
/// the text it was written as, with LF line ends, kept in `storage`: its checksum, made over
/// that text, then shows whether anything else was changed.
inline std::string_view LfText(std::string_view text, std::string& storage) {
    if (text.find("\r\n") == std::string_view::npos) return text;
    storage.clear();
    storage.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') storage += text[i];
    return storage;
}

/// A part file's body once its first line is `magic` and the format this program reads, and its
/// checksum matches; `kind` names the kind of file in messages ("part file").
std::string_view CheckedBody(std::string_view text, const std::string& where);
inline std::string_view CheckedFile(std::string_view text, const std::string& where,
                                    std::string_view magic, const std::string& kind) {
    if (text.substr(0, magic.size()) != magic) throw PartError(where + ": not a valtrune " + kind);
    const std::string_view first = text.substr(0, text.find('\n'));
    const std::string_view format = first.substr(magic.size());
    if (format != std::to_string(kPartFormat))
        throw PartError(where + ": a " + kind + " of format " + core::Echo(format) +
                        "; this valtrune reads format " + std::to_string(kPartFormat));
    // The checksum covers every byte before the last line, which gives it.
    return CheckedBody(text, where);
}

/// The text before a file's last line, "end" and the checksum of that text, once the checksum
/// matches. Raises PartError for a text cut short or damaged.
inline std::string_view CheckedBody(std::string_view text, const std::string& where) {
    if (text.empty() || text.back() != '\n')
        throw PartError(where + ": cut short (the last line is incomplete)");
    const auto lastStart = text.rfind('\n', text.size() - 2);
    const std::string_view last = lastStart == std::string_view::npos
                                      ? text.substr(0, text.size() - 1)
                                      : text.substr(lastStart + 1, text.size() - lastStart - 2);
    if (last.substr(0, 4) != "end ") throw PartError(where + ": cut short (no end line)");
    const std::string_view body =
        lastStart == std::string_view::npos ? std::string_view{} : text.substr(0, lastStart + 1);
    if (last.substr(4) != Hex(Checksum(body)))
        throw PartError(where + ": damaged (its checksum does not match its contents)");
    return body;
}

}  // namespace parts::lines
