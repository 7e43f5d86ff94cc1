// The trajectory window's "Save figure…": the last COMP run's figure, the same bytes as the
// batch run's figure of the same setup and frame, as SVG or PDF by the name or the filter;
// nothing written when the dialog is cancelled.
#include <QAction>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>

#include "gui_fixture.h"
#include "picture/figure.h"
#include "runs/fly.h"

namespace {

class FigureWindowTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        platform::SetSaveChoiceFunction({});
        GuiTest::TearDown();
    }
    /// The menu entry chosen, the dialog answering `name` in the test's folder (""
    /// cancels) and `filter`.
    void SaveFigure(const std::string& name, const std::string& filter) {
        const std::string path = name.empty() ? "" : dir.filePath(name.c_str()).toStdString();
        platform::SetSaveChoiceFunction([&](const std::string& caption, const std::string& filters,
                                            const std::string& suggested) {
            EXPECT_EQ(caption, "Save figure");
            EXPECT_EQ(filters, "SVG drawings (*.svg);;PDF documents (*.pdf)");
            EXPECT_EQ(suggested, "valtrune.svg");
            return platform::SaveChoice{path, filter};
        });
        QAction* action = nullptr;
        for (QAction* a : drawForm->actions())
            if (a->text() == "Save figure…") action = a;
        ASSERT_NE(action, nullptr) << "in the window's context menu";
        action->trigger();
    }
    std::string Read(const char* name) const {
        std::ifstream in(dir.filePath(name).toStdString());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    QTemporaryDir dir;
};

constexpr const char* kSvg = "SVG drawings (*.svg)";
constexpr const char* kPdf = "PDF documents (*.pdf)";

TEST_F(FigureWindowTest, TheLastRunsFigureIsTheBatchRunsOfItsSetupAndFrame) {
    SetRow("electrons", "7");
    Click(inputsForm->acceptButton);
    Click(drawForm->compButton);
    ASSERT_TRUE(boxes.empty());
    ASSERT_EQ(engine::tally.emitted, 7);

    // The batch run of the same setup on the window's frame, its paths kept a pixel apart.
    const parts::Frame frame{drawForm->Width(), drawForm->Height(), 2000};
    const parts::Setup setup{params::AcceptedTexts(), 0, engine::Integrator::Model, false};
    const parts::Part part =
        parts::FlyBlock(setup, {0, 7}, frame, "", false, {}, {}, {parts::kDefaultMaxPaths, 0.0005});
    ASSERT_EQ(part.paths.paths.size(), 7u);
    const picture::Figure expected =
        picture::MakeFigure(setup, frame, part.paths, picture::ColourBy::Energy);
    EXPECT_EQ(drawForm->figurePaths, part.paths);

    SaveFigure("run.svg", kSvg);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Read("run.svg"), picture::FigureSvg(expected));
    // The suffix decides over the filter; a name without one takes the filter's.
    SaveFigure("named.pdf", kSvg);
    EXPECT_EQ(Read("named.pdf"), picture::FigurePdf(expected));
    SaveFigure("chosen", kPdf);
    EXPECT_EQ(Read("chosen.pdf"), picture::FigurePdf(expected));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FigureWindowTest, CancelledWritesNothingAndBeforeAnyRunTheFigureHasNoPaths) {
    SaveFigure("", kSvg);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    SaveFigure("empty.svg", kSvg);
    const std::string svg = Read("empty.svg");
    EXPECT_NE(svg.find("<g id=\"electrodes\""), std::string::npos);
    const auto paths = svg.find("<g id=\"paths\"");
    ASSERT_NE(paths, std::string::npos);
    EXPECT_EQ(svg.substr(paths, svg.find("</g>", paths) - paths).find("<polyline"),
              std::string::npos)
        << "no run: no paths";
    EXPECT_NE(svg.find("(0 paths drawn)"), std::string::npos);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
