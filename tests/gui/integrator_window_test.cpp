// The trajectory window's "Integrator" submenu: the model's checked at start, a choice that
// takes effect from the next COMP and runs what the command line runs with that integrator,
// and the results window's summary that names it when it is not the model's.
#include <QAction>
#include <QMenu>

#include <string>

#include "engine/integrator.h"
#include "engine/tally.h"
#include "forms/results.h"
#include "gui_fixture.h"
#include "report/report.h"
#include "runs/fly.h"

using namespace engine;

namespace {

class IntegratorWindowTest : public GuiTest {
  protected:
    static QMenu* IntegratorMenu() {
        for (QAction* a : drawForm->actions())
            if (a->text() == "Integrator") return a->menu();
        return nullptr;
    }
    static QAction* Entry(const char* name) {
        for (QAction* a : IntegratorMenu()->actions())
            if (a->text() == name) return a;
        return nullptr;
    }
    static std::string Summary() { return resultsForm->summaryLabel->text().toStdString(); }
};

TEST_F(IntegratorWindowTest, AChoiceRunsFromTheNextCompAndTheSummaryNamesIt) {
    // What --run gives for 6 electrons of the defaults with each integrator, each from the
    // start of the random sequence.
    params::Texts texts = params::DefaultTexts('.');
    texts[params::RowOfKey("electrons")] = "6";
    Tally expected[kIntegratorCount];
    for (int k = 0; k < kIntegratorCount; ++k)
        expected[k] =
            parts::FlyBlock({texts, 0, static_cast<Integrator>(k)}, {0, 6}, {540, 359, 2000}, "")
                .tally;
    ASSERT_FALSE(expected[0] == expected[2]) << "the fixture tells the integrators apart";

    for (const Integrator i : {Integrator::Rk4, Integrator::Model, Integrator::Leapfrog}) {
        SCOPED_TRACE(IntegratorName(i));
        Start('.');
        ASSERT_NE(IntegratorMenu(), nullptr) << "in the window's context menu";
        ASSERT_EQ(IntegratorMenu()->actions().size(), kIntegratorCount);
        EXPECT_TRUE(Entry("model")->isChecked()) << "the model's at start";
        Entry(IntegratorName(i))->trigger();
        for (const char* name : kIntegratorNames)
            EXPECT_EQ(Entry(name)->isChecked(), std::string(name) == IntegratorName(i)) << name;
        SetRow("electrons", "6");
        Click(inputsForm->acceptButton);
        OpenResults();
        Click(drawForm->compButton);
        EXPECT_TRUE(boxes.empty());
        Tally shown = tally;
        shown.changes = 0;
        EXPECT_EQ(shown, expected[static_cast<int>(i)]);
        EXPECT_EQ(Summary(), report::Summary(tally) + report::IntegratorNote(i));
    }
}

}  // namespace
