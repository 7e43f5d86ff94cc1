// Parameter files from the parameter window (open, save, restore defaults) and the batch run
// against a run in the window.
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <string>

#include "engine/tally.h"
#include "gui_fixture.h"
#include "params/paramfile.h"
#include "picture/electrodes.h"
#include "picture/picture.h"
#include "platform/files.h"
#include "report/report.h"
#include "runs/fly.h"

using namespace engine;

namespace {

// Each test gets a new fixture, so its folder and answer_ start empty. A test sets answer_, runs a
// command that opens a dialog, then checks three places: the grid's cells, the engine's values,
// which change only on Accept, and the boxes shown.
class SetupTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        AnswerDialogs();
    }
    /// A fresh start whose file dialogs answer answer_.
    void Start(char separator) {
        // This hides the base class's Start, so a test that restarts through the fixture gets the
        // answering dialogs again as well.
        GuiTest::Start(separator);
        AnswerDialogs();
    }
    void AnswerDialogs() {
        // The lambda holds the fixture, not a copy of the path: answer_ is read when a dialog
        // opens, so a test can change it between two commands.
        auto answer = [this](const std::string&, const std::string&, const std::string&) {
            return answer_;
        };
        platform::SetFileDialogFunctions(answer, answer);
    }
    // The file is closed on return, so its bytes are on disk before the caller opens it. EXPECT is
    // used since ASSERT cannot stand in a function that returns a value.
    std::string Write(const char* name, const std::string& text) {
        const std::string path = dir.filePath(name).toStdString();
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        return path;
    }
    // A file that cannot be opened gives "(missing)", while an empty one gives "", so a test can
    // tell the two apart.
    static std::string Read(const std::string& path) {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "(missing)";
    }
    static std::string Cell(int row) { return inputsForm->inputGrid->Cell(1, row); }
    // Cell(0) still means row 0: for a literal 0 the int overload is an exact match and wins over
    // the conversion to a null pointer.
    static std::string Cell(const char* key) { return Cell(params::RowOfKey(key)); }
    /// Runs a command of the parameter window from its context menu.
    static void Command(const char* caption) {
        // A caption that matches no action runs nothing and reports nothing, so a test has to
        // check the command's effect. The captions hold a non-ASCII ellipsis, hence fromUtf8.
        for (QAction* a : inputsForm->actions())
            if (a->text() == QString::fromUtf8(caption)) a->trigger();
    }

    QTemporaryDir dir;
    std::string answer_;
};

TEST_F(SetupTest, OpenFillsTheCellsInTheLocalesSeparatorAndAccepts) {
    Start(',');
    answer_ = Write("a.valtrune", "time_step_ns = 0.25\nplate_pairs = 4\n");
    Command("Open parameters…");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Cell("time_step_ns"), "0,25");
    EXPECT_EQ(Cell("plate_pairs"), "4");
    EXPECT_EQ(Cell("emitter_radius_mm"), "25") << "a key left out keeps its default";
    // The key is in nanoseconds and the engine's value in seconds. The comparison is exact, so the
    // expected value is the same division in long double; a literal 2.5e-10L could differ in its
    // last bit.
    EXPECT_EQ(timeStep, 0.25L / 1e9L) << "accepted";
    EXPECT_EQ(collectorCount, 4);
    EXPECT_EQ(LabelCaption(), "Velocity of e-: 424264,068711929");
}

TEST_F(SetupTest, AFileWhoseValuesCannotBeAcceptedNamesTheLineAndLeavesTheGrid) {
    // Accepting the defaults first gives three values that tell the places apart: 100 accepted in
    // the engine, 7 typed in the grid, 5 in the file.
    Click(inputsForm->acceptButton);
    inputsForm->inputGrid->SetCell(1, params::RowOfKey("electrons"), "7");
    const std::string bad =
        Write("neg.valtrune", "# a comment\nelectrons = 5\nemission_energy_ev = -1\n");
    platform::Guard([&] { inputsForm->OpenParameters(bad); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "\"" + bad +
                                 "\", line 3: emission_energy_ev = -1: Invalid floating point "
                                 "operation.");
    EXPECT_EQ(Cell(params::RowOfKey("electrons")), "7") << "the grid as it was before the Open";
    ASSERT_NE(inputsForm->inputGrid->Editor(), nullptr);
    EXPECT_TRUE(inputsForm->inputGrid->Editor()->isVisible()) << "the editor on the culprit";
    EXPECT_EQ(inputsForm->inputGrid->currentRow(), params::RowOfKey("emission_energy_ev"));
    // The editor stands on this row, but the cell keeps its earlier 0.5 and does not take the
    // file's -1.
    EXPECT_EQ(Cell(params::RowOfKey("emission_energy_ev")), "0.5");
    EXPECT_EQ(electronCount, 100) << "nothing accepted";
}

TEST_F(SetupTest, AFileThatFailsChangesNothing) {
    Click(inputsForm->acceptButton);  // the defaults, with a point
    const std::string bad = Write("bad.valtrune", "electrons = 5\nelectrons = 6\n");
    platform::Guard([&] { inputsForm->OpenParameters(bad); });
    platform::Guard([&] { inputsForm->OpenParameters(dir.filePath("none").toStdString()); });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "\"" + bad + "\", line 2: key \"electrons\" given twice.");
    // rfind from position 0 tests for a prefix, which leaves the rest of the message open.
    EXPECT_EQ(boxes[1].text.rfind("Cannot read \"", 0), 0u) << boxes[1].text;
    EXPECT_EQ(Cell("electrons"), "100");
    EXPECT_EQ(electronCount, 100);
}

TEST_F(SetupTest, SaveWritesEveryKeyAndRoundTrips) {
    Start(',');
    SetRow("deflection_voltage_v", "-2,5");
    answer_ = dir.filePath("s.valtrune").toStdString();
    Command("Save parameters…");
    EXPECT_TRUE(boxes.empty());
    const std::string saved = Read(answer_);
    // The comma typed in the cell becomes a point in the file. The line breaks in the searched
    // text pin the whole line, so a longer key or a value such as -2.50 would not match.
    EXPECT_NE(saved.find("\ndeflection_voltage_v = -2.5\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\ntime_step_ns = 0.08\n"), std::string::npos) << saved;

    // Rows 0, 8 and 14 hold no parameter. A restore that went through the keys alone would leave
    // these texts standing.
    inputsForm->inputGrid->SetCell(1, 0, "typed beside the heading");
    inputsForm->inputGrid->SetCell(1, 8, "over the separator");
    inputsForm->inputGrid->SetCell(1, 14, "in a blank row");
    Command("Restore defaults");
    EXPECT_EQ(Cell("deflection_voltage_v"), "5");
    EXPECT_EQ(Cell(0), "");
    EXPECT_EQ(Cell(8), "---------");
    EXPECT_EQ(Cell(14), "");
    // The engine still has its value from before any Accept: neither the -2.5 that was saved nor
    // the restored 5 has reached it.
    EXPECT_EQ(deflectionVoltage, 0) << "restoring the defaults accepts nothing";
    inputsForm->OpenParameters(answer_);
    EXPECT_EQ(Cell("deflection_voltage_v"), "-2,5");
    EXPECT_EQ(deflectionVoltage, -2.5L);
}

TEST_F(SetupTest, SaveWithACellThatDoesNotConvertWritesNothing) {
    SetRow("accelerator_radius_mm", "wide");
    answer_ = dir.filePath("s.valtrune").toStdString();
    Command("Save parameters…");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "'wide' is not a valid floating point value.");
    // This also rules out an empty file, which would read as "": the cells must convert before the
    // file is created.
    EXPECT_EQ(Read(answer_), "(missing)");
}

TEST_F(SetupTest, BatchRunGivesTheTableAndThePixelsOfComp) {
    // COMP in the window, after start and Accept of the defaults.
    Click(inputsForm->acceptButton);
    Click(drawForm->compButton);
    // The picture, label position and results are taken now, because CloseWindows leaves drawForm
    // null and the batch run must then be compared with them.
    const QImage windowPicture = drawForm->Surface().Image();
    const QRect label = drawForm->velocityLabel->geometry();
    const std::string windowCsv = report::Csv(tally);
    const report::Table windowTable = report::ResultsTable(tally, '.');

    // The batch run from a fresh start: no windows, the engine at its start values.
    CloseWindows();
    const parts::Setup setup{params::DefaultTexts('.'), 10000000};
    // The block covers all 100 electrons of the default setup, so its tally can equal that of the
    // whole run in the window.
    const parts::Part run = parts::FlyBlock(setup, {0, 100}, StoredFrame(), "test");
    EXPECT_TRUE(run.error.empty());
    EXPECT_EQ(report::Csv(run.tally), windowCsv);
    EXPECT_EQ(report::ResultsTable(run.tally, '.'), windowTable);
    // The same pixels where the window's client area has them (the window's frame takes a
    // few from its outer size of 540 x 359, which the batch's drawing keeps whole), but for
    // what the window's label erased: the batch picture has no label.
    const QImage picture = platform::ImageOf(RunPicture(run));
    EXPECT_EQ(picture.size(), QSize(540, 359));
    int differing = 0;
    // The loops run over the window's picture, the smaller of the two, so that pixel() stays
    // within both images.
    for (int y = 0; y < windowPicture.height(); ++y)
        for (int x = 0; x < windowPicture.width(); ++x)
            if (picture.pixel(x, y) != windowPicture.pixel(x, y)) {
                ++differing;
                EXPECT_TRUE(label.contains(x, y)) << x << ", " << y;
            }
    // The + 1 makes this "at most the label's area": every pixel under the label may differ.
    EXPECT_LT(differing, label.width() * label.height() + 1);
    EXPECT_EQ(drawForm, nullptr) << "the batch run needs no window";
}

// The batch picture leaves out a plate line whose rounded ends are the last line's: the same
// pixels as the window's drawing of every line, byte for byte, for small and large N, zooms
// that keep the ring on the surface and that take it far off, and the same error where the
// drawing raises one.
TEST_F(SetupTest, TheBatchPictureIsTheDrawingOfEveryLine) {
    CloseWindows();
    struct Case {
        const char* name;
        const char* pairs;
        std::int32_t zoom;
        const char* endRadius;
    };
    const std::int32_t stored = StoredFrame().zoom;
    // Counts and radii are texts because they go through Accept like typed cells. 1e4932 lies just
    // below the largest 80-bit long double, about 1.19e4932, so it can still be converted but
    // leaves almost no room for scaling.
    const Case cases[] = {
        {"one pair", "1", stored, "48"},
        {"the default ten", "10", stored, "48"},
        {"a thousand", "1000", stored, "48"},
        {"a hundred thousand", "100000", stored, "48"},
        {"a million", "1000000", stored, "48"},
        {"a hundred thousand, the smallest zoom", "100000", ZoomAt(0), "48"},
        {"ten thousand, the ring far off the surface", "10000", 1000000, "48"},
        {"ten thousand, zoomed in past 32-bit ends", "10000", 2000000000, "480000"},
        {"a negative count", "-5", stored, "48"},
        {"ends that overflow", "10", stored, "1e4932"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params::Texts texts = params::DefaultTexts('.');
        texts[params::RowOfKey("plate_pairs")] = c.pairs;
        texts[params::RowOfKey("collectors_end_radius_mm")] = c.endRadius;
        // This stands outside both try blocks: every case must be accepted, and only the drawing
        // may raise. Both drawings then work from the same accepted values.
        params::Accept(texts, '.');
        const parts::Frame frame{StoredFrame().width, StoredFrame().height, c.zoom};
        std::string everyError, pictureError;
        platform::Canvas every;
        // The background has to be the one ElectrodePicture paints, since untouched pixels are
        // compared too.
        every.Resize(QSize(frame.width, frame.height), QColor(239, 239, 239));
        // DrawElectrodes is not passed a zoom, so it is set in the engine here; ElectrodePicture
        // gets it in the frame.
        engine::zoom = frame.zoom;
        try {
            DrawElectrodes(every.Pixels(), frame.width / 2, frame.height / 2, PlateLines::Every);
        } catch (const core::SystemError& e) {
            everyError = e.what();
        }
        QImage picture;
        // Each drawing has its own try, so an error in the first does not skip the second. If
        // neither raises, both texts stay empty and compare equal.
        try {
            picture = platform::ImageOf(ElectrodePicture(frame));
        } catch (const core::SystemError& e) {
            pictureError = e.what();
        }
        EXPECT_EQ(pictureError, everyError);
        // After an error there is no finished picture to compare.
        if (!everyError.empty()) continue;
        ASSERT_EQ(picture.size(), every.Image().size());
        // Size and format are asserted first because the memcmp below needs rows of the same
        // length and layout. It compares every byte of a row, also those that carry no colour.
        ASSERT_EQ(picture.format(), every.Image().format());
        EXPECT_EQ(picture, every.Image());
        for (int y = 0; y < picture.height(); ++y)
            ASSERT_EQ(std::memcmp(picture.constScanLine(y), every.Image().constScanLine(y),
                                  static_cast<std::size_t>(picture.bytesPerLine())),
                      0)
                << "row " << y;
    }
}

TEST_F(SetupTest, BatchStepLimitGivesUpAFlight) {
    CloseWindows();
    params::Texts texts = params::DefaultTexts('.');
    texts[params::RowOfKey("electrons")] = "3";
    texts[params::RowOfKey("sensitivity_rad")] = "0";  // no flight ever ends on a plate
    // Three electrons with at most 50 steps each: flights that are given up still count as
    // emitted, so 3 emitted are 0 landed and 3 not landed.
    const parts::Part run = parts::FlyBlock({texts, 50}, {0, 3}, StoredFrame(), "test");
    EXPECT_TRUE(run.error.empty());
    EXPECT_EQ(run.tally.emitted, 3);
    EXPECT_EQ(run.tally.notLanded, 3);
    EXPECT_EQ(LandedCount(run.tally), 0);
}

}  // namespace

namespace {

TEST(SaveDialog, AddsTheFiltersExtensionWhenTheNameHasNone) {
    const struct {
        const char* path;
        const char* filter;
        const char* expected;
    } cases[] = {
        {"/tmp/run", "PNG pictures (*.png)", "/tmp/run.png"},
        {"/tmp/run.png", "PNG pictures (*.png)", "/tmp/run.png"},
        {"/tmp/table.txt", "CSV tables (*.csv)", "/tmp/table.txt"},
        {"/tmp/my.dir/setup", "Parameter files (*.valtrune);;All files (*)",
         "/tmp/my.dir/setup.valtrune"},
        {"", "PNG pictures (*.png)", ""},
    };
    // Only the file name's own extension counts, so the dot in "my.dir" does not. An existing
    // extension stays even if the filter names another, the first of several filters supplies the
    // missing one, and an empty path, as from a cancelled dialog, stays empty.
    for (const auto& c : cases)
        EXPECT_EQ(platform::WithExtension(c.path, c.filter), c.expected) << c.path;
}

}  // namespace

TEST_F(SetupTest, ParameterDialogsStartAtTheLastParameterFile) {
    std::vector<std::string> starts;
    auto record = [&](const std::string&, const std::string&, const std::string& start) {
        starts.push_back(start);
        return answer_;
    };
    // One recorder serves both dialogs, so starts lists open and save in the order they were
    // asked.
    platform::SetFileDialogFunctions(record, record);
    const std::string first = dir.filePath("first").toStdString();
    answer_ = first;  // no extension: the filter's is added
    Command("Save parameters…");
    EXPECT_NE(Read(first + ".valtrune").find("electrons = 100"), std::string::npos);
    answer_ = first + ".valtrune";
    Command("Open parameters…");
    answer_ = dir.filePath("second.valtrune").toStdString();
    Command("Save parameters…");
    EXPECT_TRUE(boxes.empty());
    // Each entry shows the state before its own dialog: the first has only the default name, and
    // second.valtrune never appears because no dialog follows that save.
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0], "setup.valtrune");
    EXPECT_EQ(starts[1], first + ".valtrune") << "the file saved last";
    EXPECT_EQ(starts[2], first + ".valtrune") << "the file opened last";
}
