// The real error box as the user sees it: its text as written, markup and all, and its place,
// centred on the window whose handler failed.
#include <QLabel>
#include <QMessageBox>

#include "gui_fixture.h"

namespace {

struct ShownBox {
    bool shown = false;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QPoint centre;
    const QWidget* parent = nullptr;
};

class RealBoxTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A quit that an earlier test asked for (by closing the main window) ends every modal
        // loop at once, the box's too; the application's own loop, run once, forgets it.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        platform::SetErrorBoxFunction({});  // the real box
        // Well apart from each other and from the screen's centre.
        inputsForm->move(10, 10);
        drawForm->move(240, 200);
        Settle();
    }

    /// Clicks the button; the box it raises is read and closed from inside its own loop.
    static ShownBox ClickAndReadBox(QWidget* button) {
        ShownBox seen;
        // Watches for the box from the moment the click starts until it has been read.
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&seen, &watch] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            watch.stop();
            seen.shown = true;
            const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            if (label) {
                seen.text = label->text();
                seen.format = label->textFormat();
            }
            seen.centre = box->frameGeometry().center();
            seen.parent = box->parentWidget();
            box->done(QMessageBox::Ok);
        });
        watch.start();
        Click(button);
        return seen;
    }

    static void ExpectCentredOn(const ShownBox& box, const QWidget* window) {
        EXPECT_EQ(box.parent, window);
        const QPoint off = box.centre - window->frameGeometry().center();
        EXPECT_LE(std::abs(off.x()), 2) << "box centre x " << box.centre.x();
        EXPECT_LE(std::abs(off.y()), 2) << "box centre y " << box.centre.y();
    }
};

TEST_F(RealBoxTest, ACellsMarkupIsShownAsTyped) {
    const struct {
        int row;
        const char* cell;
        const char* text;
    } cases[] = {
        {1, "<b>x</b>", "'<b>x</b>' is not a valid floating point value."},
        {1, "2&lt;5", "'2&lt;5' is not a valid floating point value."},
        {2, "<i>", "'<i>' is not a valid floating point value."},
        {5, "<u>10</u>", "'<u>10</u>' is not a valid integer value."},
        {12, "a<br>b", "'a<br>b' is not a valid floating point value."},
        {10, "<!-- 5 -->", "'<!-- 5 -->' is not a valid integer value."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        SetRow(c.row, c.cell);
        const ShownBox box = ClickAndReadBox(inputsForm->acceptButton);
        ASSERT_TRUE(box.shown);
        EXPECT_EQ(box.text.toStdString(), c.text);
        EXPECT_EQ(box.format, Qt::PlainText);
        ExpectCentredOn(box, inputsForm);
        EXPECT_EQ(inputsForm->inputGrid->currentRow(), c.row);
        SetRow(c.row, params::kRows[c.row].value);
    }
}

TEST_F(RealBoxTest, TheBoxIsCentredOnTheWindowThatFailed) {
    // A run's fault belongs to the trajectory window, an Accept's to the parameter window.
    params::LoadDefaults();
    engine::collectorCount = 0;
    ExpectCentredOn(ClickAndReadBox(drawForm->compButton), drawForm);
    SetRow("plate_pairs", "ten");
    ExpectCentredOn(ClickAndReadBox(inputsForm->acceptButton), inputsForm);
}

}  // namespace
