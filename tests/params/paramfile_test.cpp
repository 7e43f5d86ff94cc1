// Parameter files: reading every kind of line and every error, writing, and the round trip
// through the grid's texts in both decimal separators.
#include <gtest/gtest.h>

#include <string>

#include "numtext/numtext.h"
#include "params/paramfile.h"
#include "support/raised.h"
#include "support/separator.h"

namespace {

using params::Texts;

using ParamFileTest = SeparatorTest;

// The texts in `changed` are what the reader must hand back as written: "$10" and "1E-2" stay in
// that form and are not normalised to 16 or 0.01.
struct GoodCase {
    const char* name;
    std::string text;
    std::vector<std::pair<const char*, const char*>> changed;  ///< key, text; others default
};

// Each case builds the full set of texts the file should give and compares it as a whole, so a key
// that is lost, or one that changes without being named in the file, fails as well.
TEST_F(ParamFileTest, ReadsGoodFiles) {
    // The byte order mark is a string literal of its own because a hex escape takes in every hex
    // digit after it: joined to "electrons", \xBF would swallow the "ele" up to the "l" as further
    // digits.
    const GoodCase cases[] = {
        {"empty file", "", {}},
        {"comments and blank lines", "# a setup\n\n   \n\t# indented comment\n", {}},
        {"one key, the rest default",
         "deflection_voltage_v = 12.5\n",
         {{"deflection_voltage_v", "12.5"}}},
        {"any order, spaces and tabs",
         "\telectrons=7 \nplate_pairs   =  3\t\n",
         {{"electrons", "7"}, {"plate_pairs", "3"}}},
        {"comment after a value", "time_step_ns = 0.5 # finer\n", {{"time_step_ns", "0.5"}}},
        {"Windows line ends",
         "electrons = 7\r\nsensitivity_rad = 0.1\r\n",
         {{"electrons", "7"}, {"sensitivity_rad", "0.1"}}},
        {"no newline at the end", "electrons = 7", {{"electrons", "7"}}},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "electrons = 7\n",
         {{"electrons", "7"}}},
        {"hexadecimal count, exponent",
         "plate_pairs = $10\nemission_energy_ev = 1E-2\n",
         {{"plate_pairs", "$10"}, {"emission_energy_ev", "1E-2"}}},
        {"UTF-8 in a comment", "# Ablenkspannung für Kathode\n", {}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (char separator : {'.', ','}) {
            numtext::SetDecimalSeparator(separator);  // a file reads the same in any locale
            // The expected texts use a point whatever separator is set, because the reader returns
            // the texts in the file's own form. Turning them into the grid's form is a separate
            // step, WithSeparator.
            Texts expected = params::DefaultTexts('.');
            for (const auto& [key, text] : c.changed)
                expected[params::RowOfKey(key)] = text;
            EXPECT_EQ(params::ParseParameterFile(c.text, "f"), expected) << separator;
        }
    }
}

// The message is compared in full, so the quoted file name, the line number and the wording are
// all fixed by these cases.
struct BadCase {
    const char* name;
    std::string text;
    std::string message;
};

TEST_F(ParamFileTest, RefusesBadFilesNamingTheLineAndTheReason) {
    // With the comma set as the program's separator, "0,08" would convert if the reader followed
    // that setting. The case that refuses it shows that the file's grammar stays apart from the
    // grid's.
    numtext::SetDecimalSeparator(',');
    // Some texts are built by length. The oversized file is one byte over the limit, and its
    // message names no line. The million nines and the "x" make the 1000001 bytes reported, of
    // which 80 are echoed. The text with a NUL passes its length, 17, since a string made from a
    // plain literal would end at the NUL and lose the line end behind it.
    const BadCase cases[] = {
        {"unknown key", "electrons = 7\nelektrons = 7\n",
         "\"f\", line 2: unknown key \"elektrons\""},
        {"key given twice", "electrons = 7\n# again\nelectrons = 8\n",
         "\"f\", line 3: key \"electrons\" given twice"},
        {"no equals sign", "electrons 7\n", "\"f\", line 1: no \"=\" between a key and a value"},
        {"a value that does not convert", "time_step_ns = fast\n",
         "\"f\", line 1: 'fast' is not a valid floating point value"},
        {"a comma is no decimal separator here", "time_step_ns = 0,08\n",
         "\"f\", line 1: '0,08' is not a valid floating point value"},
        {"an empty value", "emitter_radius_mm =\n",
         "\"f\", line 1: '' is not a valid floating point value"},
        {"a count that is not an integer", "plate_pairs = 10.5\n",
         "\"f\", line 1: '10.5' is not a valid integer value"},
        {"the heading is no key", "INPUTS = 1\n", "\"f\", line 1: unknown key \"INPUTS\""},
        {"not UTF-8", "# caf\xE9\n", "\"f\", line 1: not UTF-8 text"},
        {"a surrogate in UTF-8", "electrons = 7\n#\xED\xA0\x80\n", "\"f\", line 2: not UTF-8 text"},
        {"too large", std::string(params::kMaxFileBytes + 1, '#'),
         "\"f\": larger than 1048576 bytes"},
        // What the file holds is echoed short and visible.
        {"a value of a million characters", "electrons = " + std::string(1000000, '9') + "x\n",
         "\"f\", line 1: '" + std::string(80, '9') +
             "... (1000001 bytes)' is not a valid integer value"},
        {"control characters in a key", std::string("elec\x01trons\r = 7\n"),
         "\"f\", line 1: unknown key \"elec\\x01trons\\r\""},
        {"a carriage return and a NUL in a value", std::string("electrons = 7\r7\0\n", 17),
         "\"f\", line 1: '7\\r7\\x00' is not a valid integer value"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The parsed texts are dropped: a refused file must raise a FileError, and its message is
        // all that counts.
        EXPECT_EQ(
            RaisedMessage<params::FileError>([&] { params::ParseParameterFile(c.text, "f"); }),
            c.message);
    }
}

TEST_F(ParamFileTest, WritesEveryKeyWithAPoint) {
    numtext::SetDecimalSeparator(',');
    // Without an argument the defaults come in the separator now set, here the comma, as the grid
    // holds them. The writer has to turn them into points.
    Texts cells = params::DefaultTexts();
    // The 15 digits kept are 123456789012345, and the next one is 6, so the last digit goes up and
    // the file shows 0.123456789012346.
    cells[params::RowOfKey("time_step_ns")] = "0,1234567890123456789";  // rounded to 15 digits
    // A hexadecimal count is accepted in a cell but written in decimal: $A becomes 10. The reader,
    // by contrast, leaves such a text as it stands.
    cells[params::RowOfKey("plate_pairs")] = "$A";
    cells[params::RowOfKey("emission_energy_ev")] = "-1E-30";
    // The whole text is compared, so the two heading lines, the order of the keys and the newline
    // at the end are part of the format. A new parameter needs its line here too.
    EXPECT_EQ(params::WriteParameterFile(cells),
              "# valtrune parameters: lengths in mm, voltages in V, the time step in ns,\n"
              "# the emission energy in eV, the sensitivity in rad\n"
              "emitter_radius_mm = 25\n"
              "accelerator_radius_mm = 50\n"
              "collectors_start_radius_mm = 27\n"
              "collectors_end_radius_mm = 48\n"
              "plate_pairs = 10\n"
              "acceleration_voltage_v = 5\n"
              "deflection_voltage_v = 5\n"
              "time_step_ns = 0.123456789012346\n"
              "electrons = 100\n"
              "emission_energy_ev = -1E-30\n"
              "sensitivity_rad = 0.01\n");
}

// The writer raises instead of returning a text, so a caller never gets a file with some of its
// values left out.
TEST_F(ParamFileTest, AValueCellThatDoesNotConvertWritesNothing) {
    Texts cells = params::DefaultTexts();
    cells[params::RowOfKey("electrons")] = "many";
    try {
        params::WriteParameterFile(cells);
        // Reached only when the writer returns normally. An exception of another type than
        // RowError is not caught here and fails the test as well.
        FAIL() << "no error";
    } catch (const params::RowError& e) {
        // The error carries the row of the cell, so a caller can point to it. Its text names
        // neither a file nor a line, unlike the reader's errors.
        EXPECT_EQ(e.row(), params::RowOfKey("electrons"));
        EXPECT_STREQ(e.what(), "'many' is not a valid integer value");
    }
}

TEST_F(ParamFileTest, RoundTripThroughTheGridInBothSeparators) {
    for (char separator : {'.', ','}) {
        SCOPED_TRACE(separator);
        numtext::SetDecimalSeparator(separator);
        Texts cells = params::DefaultTexts();
        // The cell is typed as a user of that locale would, "-2.5" or "-2,5". A fixed point would
        // not convert while the comma is set.
        cells[params::RowOfKey("deflection_voltage_v")] = std::string("-2") + separator + "5";
        const Texts read = params::ParseParameterFile(params::WriteParameterFile(cells), "f");
        // The reader returns points, so its texts are put back into the current separator before
        // they can equal the cells. With the comma, "-2,5" is written as "-2.5", read as "-2.5"
        // and turned into "-2,5" again.
        EXPECT_EQ(params::WithSeparator(read, separator), cells);
    }
}

}  // namespace
