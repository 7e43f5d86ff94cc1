// Save chart… in the results window: a PNG picture, an SVG drawing or a PDF page, chosen by the
// name's suffix or else by the filter, each of them the chart as the window shows it (its
// bars in their colours), and a drawing's size in millimetres.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <string>
#include <vector>

#include "chart_check.h"
#include "charts/chart_file.h"
#include "forms/results.h"
#include "gui_fixture.h"
#include "platform/files.h"

namespace {

constexpr const char* kPngFilter = "PNG pictures (*.png)";
constexpr const char* kSvgFilter = "SVG drawings (*.svg)";
constexpr const char* kPdfFilter = "PDF documents (*.pdf)";

std::string Head(const std::string& path, int bytes) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return "";
    return file.read(bytes).toStdString();
}

class ChartFileTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        platform::SetSaveChoiceFunction(
            [this](const std::string& caption, const std::string& filters, const std::string&) {
                asked.push_back(caption + " | " + filters);
                return platform::SaveChoice{answer, filter};
            });
    }
    void TearDown() override {
        platform::SetSaveChoiceFunction({});
        GuiTest::TearDown();
    }
    std::string Path(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
    QTemporaryDir dir;
    std::string answer, filter;
    std::vector<std::string> asked;
};

TEST_F(ChartFileTest, TheResultsWindowSavesItsChartAsPictureDrawingOrPage) {
    params::LoadDefaults();
    engine::electronCount = 40;
    OpenResults();
    Click(drawForm->compButton);
    Settle();
    const charts::LandingChart& chart = resultsForm->Chart();
    std::int64_t collectors = 0, deflectors = 0;
    for (int bar = 0; bar < chart.Bars(); ++bar)
        collectors += chart.CollectorsAt(bar), deflectors += chart.DeflectorsAt(bar);
    // Both colours of bars are drawn.
    ASSERT_GT(collectors, 0);
    ASSERT_GT(deflectors, 0);
    const QSize view = resultsForm->chartView->viewport()->size();
    const double heightMm = std::round(160.0 * view.height() / view.width() * 10) / 10;

    struct Row {
        const char* name;
        const char* answer;  ///< the name the dialog gives
        const char* filter;  ///< the filter chosen in it
        const char* saved;   ///< the file that is written
        const char* kind;    ///< "png", "svg" or "pdf"
    };
    const Row rows[] = {
        {"a name without suffix gets the PNG filter's", "a", kPngFilter, "a.png", "png"},
        {"a name without suffix gets the SVG filter's", "b", kSvgFilter, "b.svg", "svg"},
        {"a name without suffix gets the PDF filter's", "c", kPdfFilter, "c.pdf", "pdf"},
        {"the suffix wins over the filter", "d.svg", kPngFilter, "d.svg", "svg"},
        {"a suffix in capitals", "E.PDF", kSvgFilter, "E.PDF", "pdf"},
        {"another suffix keeps the name and takes the filter's format", "f.v2", kSvgFilter, "f.v2",
         "svg"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        answer = Path(row.answer);
        filter = row.filter;
        resultsForm->saveChartClick();
        const std::string saved = Path(row.saved);
        ASSERT_TRUE(QFile::exists(QString::fromStdString(saved)));
        const std::string kind = row.kind;
        if (kind == "png") {
            EXPECT_EQ(Head(saved, 4), "\x89PNG");
            EXPECT_EQ(QImage(QString::fromStdString(saved)).size(), resultsForm->chartView->size());
        } else {
            EXPECT_EQ(Head(saved, 5), kind == "svg" ? "<?xml" : "%PDF-");
            EXPECT_EQ(CheckDrawing(row.kind, saved, 160, heightMm, {"000000", "0000ff"}), "");
        }
    }
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), std::string("Save chart | ") + charts::kChartFilters);
    EXPECT_TRUE(boxes.empty());
}

// Without the choice's own function, the plain save dialog's answers (the first filter, PNG).
TEST_F(ChartFileTest, ThePlainSaveDialogAnswersWithTheFirstFilter) {
    platform::SetSaveChoiceFunction({});
    std::string offered;
    platform::SetFileDialogFunctions(
        [&](const std::string&, const std::string& filters, const std::string&) {
            offered = filters;
            return Path("plain");
        },
        {});
    const platform::SaveChoice choice =
        platform::AskSaveFileChoice("Save chart", charts::kChartFilters, "x.png");
    EXPECT_EQ(offered, charts::kChartFilters);
    EXPECT_EQ(choice.path, Path("plain.png"));
    EXPECT_EQ(choice.filter, kPngFilter);
    platform::SetFileDialogFunctions(Cancelled, Cancelled);
    EXPECT_EQ(platform::AskSaveFileChoice("Save chart", charts::kChartFilters, "x.png").path, "");
}

// A cancelled dialog writes nothing; a folder that cannot be written is the error box's.
TEST_F(ChartFileTest, ACancelledOrFailedSaveLeavesNoFile) {
    OpenResults();
    Settle();
    answer = "";
    filter = kSvgFilter;
    resultsForm->saveChartClick();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(boxes.empty());
    answer = Path("missing/chart.pdf");
    platform::Guard([&] { resultsForm->saveChartClick(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("missing/chart.pdf"), std::string::npos) << boxes[0].text;
}

}  // namespace
