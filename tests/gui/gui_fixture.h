// Headless window tests: both windows created as the program creates them, the error box
// replaced by a recorder, the engine state back at its start values.
#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "forms/draw.h"
#include "forms/inputs.h"
#include "forms/windows.h"
#include "numtext/numtext.h"
#include "params/params.h"
#include "platform/files.h"
#include "platform/guard.h"
#include "platform/pump.h"

struct RecordedBox {
    std::string caption, text;
};

class GuiTest : public ::testing::Test {
  protected:
    void SetUp() override { Start('.'); }
    void TearDown() override {
        CloseWindows();
        platform::SetErrorBoxFunction({});
        platform::SetFileDialogFunctions({}, {});
    }

    /// A fresh process start, with the given decimal separator. No test meets a modal file
    /// dialog: unless a test answers them, the dialogs are cancelled.
    void Start(char separator) {
        GuiTest::TearDown();
        platform::SetFileDialogFunctions(Cancelled, Cancelled);
        engine::ResetState();
        numtext::SetDecimalSeparator(separator);
        boxes.clear();
        platform::SetErrorBoxFunction([this](const std::string& caption, const std::string& text) {
            boxes.push_back({caption, text});
        });
        OpenWindows();
        Settle();
    }

    static std::string Cancelled(const std::string&, const std::string&, const std::string&) {
        return "";
    }

    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    /// Runs `action` from inside the next pass of the message pump, as a user event that
    /// arrives during a run would.
    static void DuringRun(std::function<void()> action, int afterPumps = 0) {
        QTimer::singleShot(0, qApp, [action, afterPumps]() mutable {
            if (afterPumps == 0) {
                action();
                return;
            }
            DuringRun(action, afterPumps - 1);
        });
    }

    static void SetRow(int row, const std::string& text) {
        inputsForm->inputGrid->SetCell(1, row, text);
    }
    /// The value cell of the parameter a parameter file's key names.
    static void SetRow(const char* key, const std::string& text) {
        SetRow(params::RowOfKey(key), text);
    }

    /// The trajectory window's label.
    static std::string LabelCaption() { return drawForm->velocityLabel->text().toStdString(); }

    QRgb Pixel(int x, int y) const { return drawForm->Surface().PixelAt(x, y); }
    QRgb Background() const { return drawForm->Colour().rgb(); }

    std::vector<RecordedBox> boxes;
};

inline constexpr QRgb kBlack = 0xff000000;
inline constexpr QRgb kRed = 0xffff0000;
inline constexpr QRgb kBlue = 0xff0000ff;
