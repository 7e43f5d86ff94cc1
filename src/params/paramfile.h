// Parameter files: one `key = value` a line for the rows of the parameter set, `#` starting a
// comment, blank lines ignored, keys in any order, a key left out keeping its row's default.
// Numbers are written with a point as decimal separator whatever the locale, and read by the
// rules of a grid cell with a point separator. Plain C++: the file's bytes in, text out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/integrator.h"
#include "params/params.h"

namespace params {

/// Files beyond this size are refused, not read.
inline constexpr std::size_t kMaxFileBytes = 1 << 20;

/// A parameter file that cannot be used: the message names the file, and the line where
/// there is one, and says why.
class FileError : public core::SystemError {
  public:
    explicit FileError(const std::string& message, int row = -1)
        : SystemError(message), row_(row) {}
    /// The row whose value is to blame, or -1 when no row is.
    int row() const noexcept { return row_; }

  private:
    int row_;
};

/// The key that names a setup's integrator, after the rows' keys.
inline constexpr const char* kIntegratorKey = "integrator";

/// One entry of a setup as every file of it writes it, each in its own syntax: a row's key and
/// its text (`row` its number), or kIntegratorKey and the integrator's name (`row` -1).
struct SetupEntry {
    const char* key;
    std::string text;
    int row;
};
/// A setup's entries, in the order its files hold them: every read row's, then the
/// integrator's, which only another integrator than the model's has.
std::vector<SetupEntry> SetupEntries(const Texts& texts, engine::Integrator integrator);

/// Converts a row's text by the rules of its kind with a point separator: raises the
/// conversion's error as it is.
void ConvertText(int row, std::string_view text);

/// Reads a parameter file's text (`name` names it in messages): the text of every row as
/// the file gives it or, for a key left out, the row's default, all written with a point.
/// Every value is converted here, so a file that reads has only values that convert.
/// Raises FileError for an unknown key, a key given twice, a line without "=", a value that
/// does not convert, text that is not UTF-8, or more than kMaxFileBytes.
Texts ParseParameterFile(std::string_view text, const std::string& name);

/// A parameter file read: the texts, and the line of each row's key (0: not in the file).
/// The key "integrator" names the integrator (model, leapfrog or rk4); left out, the model's.
struct ParameterFile {
    Texts texts;
    std::array<int, kRowCount> lines{};
    engine::Integrator integrator = engine::Integrator::Model;
};
/// ParseParameterFile, with the lines.
ParameterFile ReadParameterFile(std::string_view text, const std::string& name);

/// Accept of a file's texts (written with a point). A value that converts but cannot be
/// accepted (an emission energy below 0 or too large) raises FileError naming the file, and
/// the key and the line of the value when the file gives it.
void AcceptParameterFile(const ParameterFile& file, const std::string& name);

/// Why a row's text from outside (a file's) does not convert, with the text echoed short and
/// visible: the conversion's message `e`, which quotes it whole.
std::string ConvertFailure(int row, std::string_view text, const core::ConvertError& e);

/// A parameter file for the rows' texts as the grid holds them (with the current decimal
/// separator): every key, with 15 significant digits and a point. A text that does not
/// convert raises RowError, and nothing is written.
/// With another integrator than the model's, its key follows the rows' keys.
std::string WriteParameterFile(const Texts& texts,
                               engine::Integrator integrator = engine::Integrator::Model);

}  // namespace params
