// Fuzzes the sweep grammar: any text either reads, or is refused with a SweepError. A sweep
// that reads has the count it says (COUNT for a range, the list's length for a list), and
// every value converts by its row's kind and is written as the parameter file writes it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "numtext/numtext.h"
#include "studies/sweep.h"

namespace {

[[noreturn]] void Finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "FINDING: %s\n%s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4000) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    parts::SweepAxis axis;
    try {
        axis = parts::ReadSweep(text);
    } catch (const parts::SweepError&) {
        return 0;
    }
    const std::string values = text.substr(text.find('=') + 1);
    std::size_t expected = 0;
    const auto colon = values.find(':');
    if (colon != std::string::npos) {
        expected =
            static_cast<std::size_t>(numtext::TextToInt(values.substr(values.rfind(':') + 1)));
    } else {
        expected = 1;
        for (char c : values)
            expected += c == ',';
    }
    if (axis.values.size() != expected)
        Finding("the count is not the one given",
                text + " gave " + std::to_string(axis.values.size()));
    const params::Row& r = params::kRows[axis.row];
    for (const std::string& v : axis.values) {
        try {
            if (r.real) {
                const core::extended x = numtext::TextToReal(v, '.');
                if (numtext::RealToText(x, '.') != v) Finding("a value not as a file writes it", v);
            }
            if (r.integer) {
                if (std::to_string(numtext::TextToInt(v)) != v) Finding("a count not whole", v);
            }
        } catch (const core::ConvertError& e) {
            Finding("a value that does not convert", v + ": " + e.what());
        }
    }
    return 0;
}
