// The charts module that cannot be loaded: the results and sweep windows are not made, and the
// error box says which file and why; the next try loads it again.
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <string>

#include "charts/module.h"
#include "forms/chart_module.h"
#include "forms/results.h"
#include "gui_fixture.h"

namespace {

class ChartModuleTest : public GuiTest {
  protected:
    void TearDown() override {
        UseCharts(&charts::LinkedModule());
        GuiTest::TearDown();
    }
};

/// The file of the shared library that holds `symbol`.
std::string LibraryOf(void* symbol) {
    Dl_info info{};
    return dladdr(symbol, &info) && info.dli_fname ? info.dli_fname : "";
}

TEST_F(ChartModuleTest, AModuleThatDoesNotLoadIsAnErrorBoxAndNoWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string missing = dir.filePath("valtrune-charts.so").toStdString();
    const std::string text = dir.filePath("text.so").toStdString();
    {
        QFile file(QString::fromStdString(text));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library\n");
    }
    // A library, but not the charts module: Qt's own.
    const std::string other = LibraryOf(reinterpret_cast<void*>(&qVersion));
    ASSERT_NE(other, "");
    struct Case {
        std::string path, why;
    };
    const Case cases[] = {
        {missing, "cannot open shared object file: No such file or directory"},
        {text, "file too short"},
        {other, "it is not this program's build of it"},
    };
    for (const Case& c : cases)
        for (const bool sweep : {false, true}) {
            SCOPED_TRACE(c.path + (sweep ? ", sweep" : ", results"));
            boxes.clear();
            UseCharts(nullptr, c.path);
            EXPECT_EQ(ChartsModulePath(), c.path);
            platform::Guard([sweep] { sweep ? OpenSweep() : OpenResults(); });
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Cannot draw the chart: the charts module " + c.path +
                                         " cannot be loaded (" + c.why + ")");
            EXPECT_EQ(resultsForm, nullptr);
            EXPECT_EQ(sweepForm, nullptr);
            EXPECT_FALSE(ChartsModuleLoaded());
        }
    // Without a path of its own, the module in the program's folder.
    UseCharts(nullptr);
    const std::string self = QCoreApplication::applicationDirPath().toStdString();
    EXPECT_EQ(ChartsModulePath(), self + "/modules/valtrune-charts.so");
    // The charts linked in make the window.
    UseCharts(&charts::LinkedModule());
    boxes.clear();
    platform::Guard([] { OpenResults(); });
    EXPECT_TRUE(boxes.empty());
    ASSERT_NE(resultsForm, nullptr);
    EXPECT_TRUE(resultsForm->isVisible());
}

}  // namespace
