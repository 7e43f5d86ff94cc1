// Reading and writing parameter files.
#include "params/paramfile.h"

#include <set>

#include "core/echo.h"

#include "numtext/numtext.h"

namespace params {

namespace {

// Strips spaces and tabs only, so a carriage return has to be gone before a line gets here.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

/// Whether the text is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        unsigned long cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3, cp = c & 0x07;
        } else {
            // Reached by stray continuation bytes, by 0xC0 and 0xC1, which could only start
            // overlong forms, and by 0xF5 and up, which would pass U+10FFFF.
            return false;
        }
        // `i + n` is the index of the sequence's last byte; without this test a sequence cut off
        // by the end of the text would be read past it.
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        // Two-byte forms need no lower bound, as a lead byte of 0xC2 already means 0x80 or more.
        // E0 80 80 (0) and F4 90 80 80 (0x110000) fail here.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

/// A row's text as the grid holds it (with the current decimal separator), converted and
/// written with 15 significant digits and a point; RowError when it does not convert.
std::string PointText(int row, const std::string& text) {
    try {
        return kRows[row].real ? numtext::RealToText(numtext::TextToReal(text), '.')
                               : std::to_string(numtext::TextToInt(text));
    } catch (const core::ConvertError& e) {
        throw RowError(row, e.what());
    }
}

}  // namespace

std::vector<SetupEntry> SetupEntries(const Texts& texts, engine::Integrator integrator) {
    std::vector<SetupEntry> entries;
    for (int row = 0; row < kRowCount; ++row)
        if (kRows[row].IsRead()) entries.push_back({kRows[row].key, texts[row], row});
    // The Model integrator gets no entry. Row -1 marks an entry outside kRows, whose text
    // WriteParameterFile copies instead of converting.
    if (integrator != engine::Integrator::Model)
        entries.push_back({kIntegratorKey, engine::IntegratorName(integrator), -1});
    return entries;
}

void ConvertText(int row, std::string_view text) {
    // The numbers are thrown away; only the exception matters, so a caller can test a text and
    // keep it as written.
    if (kRows[row].real) numtext::TextToReal(text, '.');
    if (kRows[row].integer) numtext::TextToInt(text);
}

std::string ConvertFailure(int row, std::string_view text, const core::ConvertError& e) {
    // A message ends at a NUL: for a text holding one it is made again, as the conversion
    // words it.
    const std::string message = text.find('\0') == std::string_view::npos
                                    ? std::string(e.what())
                                    : "'" + std::string(text) + "' is not a valid " +
                                          (kRows[row].real ? "floating point" : "integer") +
                                          " value";
    return core::EchoedIn(message, text);
}

Texts ParseParameterFile(std::string_view text, const std::string& name) {
    return ReadParameterFile(text, name).texts;
}

void AcceptParameterFile(const ParameterFile& file, const std::string& name) {
    try {
        Accept(file.texts, '.');
    } catch (const core::MathError& e) {
        // Only the emission speed can fail once every value converts: it comes from the
        // emission energy.
        const int row = RowOfKey("emission_energy_ev");
        std::string where = "\"" + core::Echo(name, core::kEchoNameLength) + "\"";
        // Line numbers start at 1, so 0 stands for a key the file did not give, and there is no
        // line to name.
        if (file.lines[row] > 0)
            where += ", line " + std::to_string(file.lines[row]) +
                     ": emission_energy_ev = " + core::Echo(file.texts[row]);
        throw FileError(where + ": " + e.what(), row);
    }
}

ParameterFile ReadParameterFile(std::string_view text, const std::string& name) {
    ParameterFile file;
    const std::string where = "\"" + core::Echo(name, core::kEchoNameLength) + "\"";
    if (text.size() > kMaxFileBytes)
        throw FileError(where + ": larger than " + std::to_string(kMaxFileBytes) + " bytes");
    // Left in place, the mark would become part of a key on the first line and make it unknown.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte order mark

    // Keys the file leaves out keep these defaults, written with a point like the file's own
    // values, so one separator fits the whole set.
    Texts texts = DefaultTexts('.');
    std::set<int> given, integratorGiven;
    int number = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so the number is the one an editor
        // shows.
        ++number;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The rest is cut off before the line is examined, so each `continue` below still moves
        // on. A last line without a newline is taken whole and empties the text.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const std::string at = where + ", line " + std::to_string(number) + ": ";
        // Checked before the comment is cut, so comments must be UTF-8 too.
        if (!IsUtf8(line)) throw FileError(at + "not UTF-8 text");
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A `#` starts a comment wherever it stands, even inside a value: "plate_pairs = 8 # few"
        // leaves "plate_pairs = 8".
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            throw FileError(at + "no \"=\" between a key and a value");
        const std::string key(Trim(line.substr(0, eq)));
        const std::string value(Trim(line.substr(eq + 1)));
        if (key == kIntegratorKey) {
            if (!integratorGiven.insert(0).second)
                throw FileError(at + "key \"" + key + "\" given twice");
            if (!engine::IntegratorOf(value, file.integrator))
                throw FileError(at + "integrator \"" + core::Echo(value) + "\" is not one of " +
                                engine::IntegratorList());
            continue;
        }
        const int row = RowOfKey(key);
        if (row < 0) throw FileError(at + "unknown key \"" + core::Echo(key) + "\"");
        if (!given.insert(row).second) throw FileError(at + "key \"" + key + "\" given twice");
        try {
            // Converted here only to fail while the line number is known; texts keeps the value as
            // written, for Accept to convert later.
            ConvertText(row, value);
        } catch (const core::ConvertError& e) {
            throw FileError(at + ConvertFailure(row, value, e), row);
        }
        texts[row] = value;
        file.lines[row] = number;
    }
    file.texts = texts;
    return file;
}

std::string WriteParameterFile(const Texts& texts, engine::Integrator integrator) {
    std::string file =
        "# valtrune parameters: lengths in mm, voltages in V, the time step in ns,\n"
        "# the emission energy in eV, the sensitivity in rad\n";
    // PointText turns the current separator into the point that ReadParameterFile expects, and its
    // RowError leaves before any text is returned.
    for (const SetupEntry& e : SetupEntries(texts, integrator))
        file +=
            std::string(e.key) + " = " + (e.row >= 0 ? PointText(e.row, e.text) : e.text) + "\n";
    return file;
}

}  // namespace params
