// Fuzzes the parameter-file reader: any bytes either read, or are refused with a FileError.
// A file that reads converts in every row, and its values written by the writer read back to
// values that the writer writes again byte for byte (15 significant digits are a fixed point).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "numtext/numtext.h"
#include "params/paramfile.h"

namespace {

[[noreturn]] void Finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "FINDING: %s\n%s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    numtext::SetDecimalSeparator('.');
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    params::ParameterFile file;
    try {
        file = params::ReadParameterFile(text, "fuzz");
    } catch (const params::FileError&) {
        return 0;
    }
    for (int row = 0; row < params::kRowCount; ++row) {
        const params::Row& r = params::kRows[row];
        if (!r.IsRead()) continue;
        try {
            if (r.real) numtext::TextToReal(file.texts[row], '.');
            if (r.integer) numtext::TextToInt(file.texts[row]);
        } catch (const core::ConvertError& e) {
            Finding("a file that reads holds a value that does not convert", e.what());
        }
        if (file.lines[row] < 0) Finding("a negative line", r.key);
    }
    std::string written, again;
    try {
        written = params::WriteParameterFile(file.texts);
        again = params::WriteParameterFile(params::ReadParameterFile(written, "written").texts);
    } catch (const core::SystemError& e) {
        Finding("the writer's file does not read back", e.what());
    }
    if (again != written) Finding("writing is no fixed point", written + "\n---\n" + again);
    try {
        params::AcceptParameterFile(file, "fuzz");
    } catch (const params::FileError&) {
        // A value that converts but cannot be accepted: refused with a message.
    }
    return 0;
}
