// Randomized fault runs over both windows. Each seed drives one sequence of user actions:
// cell edits with ordinary and hostile texts, Accept, COMP, STOP, zoom moves, resizes,
// closing and showing the windows. Actions that arrive during a run are delivered by the
// run's own message pump, one pass after another, and every run is ended by STOP after a
// bounded number of passes if it does not end by itself.
//
// After every action the system's rules are checked:
//  - every error shows one box, and its text is one of the system's messages;
//  - Accept is all or nothing: a row that does not convert, or an emission energy that has no
//    speed, changes no parameter and redraws nothing; otherwise every row is stored;
//  - COMP is enabled whenever no run is going on and disabled during one;
//  - a run starts with the stop flag cleared and takes no step after STOP (or after the main
//    window is closed);
//  - a run that shows no error ends with the label at the final speed; one that ends by an
//    error leaves the label as it was.
//
// A failure prints the seed, how to replay it, and the log of the actions up to it.
// VALTRUNE_FAULT_SEED=<n> runs that one seed instead of the fixed list; VALTRUNE_FAULT_LOG=1
// prints the log of passing seeds too.

#include <QLineEdit>
#include <QScrollBar>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "gui/gui_fixture.h"
#include "picture/electrodes.h"

using namespace engine;
using core::ConvertError;
using core::MathError;

namespace {

constexpr int kStepsPerSeed = 250;

std::vector<std::uint32_t> Seeds() {
    if (const char* s = std::getenv("VALTRUNE_FAULT_SEED"); s != nullptr && *s != '\0')
        return {static_cast<std::uint32_t>(std::strtoul(s, nullptr, 0))};
    std::vector<std::uint32_t> seeds;
    for (std::uint32_t s = 1; s <= 32; ++s)
        seeds.push_back(s);
    return seeds;
}

// ---- The parameter rows, as the parameter window's labels state them ----

enum class Kind { Real, Integer };

struct ParamRow {
    int row;
    const char* name;
    Kind kind;
    extended divisor;  ///< the cell's unit to the stored one: mm to m, ns to s
};

/// The rows Accept reads, from the parameter set itself: the model below predicts what Accept
/// does with their texts, not which rows there are.
const std::vector<ParamRow> kRows = [] {
    std::vector<ParamRow> rows;
    for (int row = 0; row < params::kRowCount; ++row) {
        const params::Row& r = params::kRows[row];
        if (r.IsRead())
            rows.push_back({row, r.label, r.integer ? Kind::Integer : Kind::Real, r.divisor});
    }
    return rows;
}();

/// The parameter set, indexed by grid row, plus the derived emission speed.
struct Params {
    extended real[params::kRowCount] = {};
    std::int32_t integer[params::kRowCount] = {};
    extended speed = 0;
};

bool Same(extended a, extended b) {
    return a == b && std::signbit(a) == std::signbit(b);
}

bool operator==(const Params& a, const Params& b) {
    for (const ParamRow& r : kRows) {
        if (r.kind == Kind::Real && !Same(a.real[r.row], b.real[r.row])) return false;
        if (r.kind == Kind::Integer && a.integer[r.row] != b.integer[r.row]) return false;
    }
    return Same(a.speed, b.speed);
}

std::ostream& operator<<(std::ostream& os, const Params& p) {
    for (const ParamRow& r : kRows) {
        os << r.row << "=";
        if (r.kind == Kind::Real)
            os << numtext::RealToText(p.real[r.row]);
        else
            os << p.integer[r.row];
        os << " ";
    }
    return os << "speed=" << numtext::RealToText(p.speed);
}

Params Snapshot() {
    Params p;
    p.real[1] = emitterRadius;
    p.real[2] = acceleratorRadius;
    p.real[3] = collectorStart;
    p.real[4] = collectorEnd;
    p.integer[5] = collectorCount;
    p.real[6] = accelerationVoltage;
    p.real[7] = deflectionVoltage;
    p.real[9] = timeStep;
    p.integer[10] = electronCount;
    p.real[11] = emissionEnergy;
    p.real[12] = sensitivity;
    p.speed = emissionSpeed;
    return p;
}

const char* MathMessage(MathError::Kind kind) {
    switch (kind) {
        case MathError::Kind::DivideByZero:
            return "Floating point division by zero.";
        case MathError::Kind::Invalid:
            return "Invalid floating point operation.";
        case MathError::Kind::Overflow:
            return "Floating point overflow.";
    }
    return "";
}

bool IsMathMessage(const std::string& text) {
    for (auto kind :
         {MathError::Kind::DivideByZero, MathError::Kind::Invalid, MathError::Kind::Overflow})
        if (text == MathMessage(kind)) return true;
    return false;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

/// The messages the system shows: the three arithmetic faults and the two conversion errors.
bool IsSystemMessage(const std::string& text) {
    if (IsMathMessage(text)) return true;
    for (const char* tail :
         {"' is not a valid floating point value.", "' is not a valid integer value."})
        if (text.size() > std::string(tail).size() && text[0] == '\'' && EndsWith(text, tail))
            return true;
    return false;
}

/// What an Accept of the current cells must do: fail with one message, or store `params`.
struct AcceptOutcome {
    std::optional<std::string> error;
    Params params;
};

AcceptOutcome PredictAccept() {
    AcceptOutcome out;
    for (const ParamRow& r : kRows) {
        const std::string text = inputsForm->inputGrid->Cell(1, r.row);
        try {
            if (r.kind == Kind::Real)
                out.params.real[r.row] = numtext::TextToReal(text) / r.divisor;
            else
                out.params.integer[r.row] = numtext::TextToInt(text);
        } catch (const ConvertError&) {
            out.error = "'" + text + "' is not a valid " +
                        (r.kind == Kind::Real ? "floating point" : "integer") + " value.";
            return out;
        }
    }
    try {
        out.params.speed = EmissionSpeedOf(out.params.real[11]);
    } catch (const MathError& e) {
        out.error = MathMessage(e.kind());
    }
    return out;
}

std::string SpeedText(extended v) {
    return "Velocity of e-: " + numtext::RealToText(v);
}

/// The label a run that ends without an error leaves; none when the speed itself overflows.
std::optional<std::string> FinalSpeedText() {
    try {
        return SpeedText(VecLength(electron.vel));
    } catch (const MathError&) {
        return std::nullopt;
    }
}

constexpr QRgb kMarker = 0xff00ff00;  // a colour the program never draws

// ---- The fault run ----

class FaultRun : public GuiTest, public ::testing::WithParamInterface<std::uint32_t> {
  protected:
    /// One COMP, as the actions served by its pump see it.
    struct Run {
        int id = 0;
        int passes = 0;     ///< passes of the message pump so far
        int stopAfter = 0;  ///< STOP is clicked in this pass at the latest
        bool stopped = false;
        int stoppedAt = 0;
        TElectronState atStop;         ///< the electron when STOP was pressed
        bool async = false;            ///< an action whose handlers run in later passes was made
        std::size_t boxesOutside = 0;  ///< boxes shown outside the actions of this test
        std::size_t boxesAtPassEnd = 0;
        std::string labelAtPassEnd;
    };

    void RunSeed(std::uint32_t seed) {
        rng_.seed(seed);
        Restart();
        for (int step = 0; step < kStepsPerSeed && !HasFailure(); ++step) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", step " << step);
            Log("step " + std::to_string(step));
            Step();
            EXPECT_TRUE(drawForm->compButton->isEnabled()) << "COMP disabled with no run going on";
            EXPECT_EQ(zoom, ZoomAt(drawForm->zoomBar->value()));
        }
        if (HasFailure() || std::getenv("VALTRUNE_FAULT_LOG") != nullptr) {
            std::cerr << (HasFailure() ? "fault run failed" : "fault run passed") << ": seed "
                      << seed << "; replay with VALTRUNE_FAULT_SEED=" << seed << " fault_tests\n";
            for (const std::string& line : log_)
                std::cerr << "  " << line << "\n";
        }
    }

    // ---- Random choices ----

    int Pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }
    template <class T, std::size_t N>
    const T& OneOf(const T (&items)[N]) {
        return items[Pick(static_cast<int>(N))];
    }
    template <class T>
    const T& OneOf(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(Pick(static_cast<int>(items.size())))];
    }
    template <class T>
    T OneOf(std::initializer_list<T> items) {
        return items.begin()[Pick(static_cast<int>(items.size()))];
    }

    char OtherSeparator() const { return sep_ == '.' ? ',' : '.'; }
    /// Mostly the locale's separator, sometimes the other one.
    char SomeSeparator() { return Chance(85) ? sep_ : OtherSeparator(); }

    // Every random choice is a statement of its own, so that a seed makes the same choices
    // whatever order a compiler evaluates operands in.

    /// A decimal text: a whole number in lo ... lo + span - 1 and up to `digits` fraction digits.
    std::string Decimal(int lo, int span, int digits) {
        std::string s = std::to_string(lo + Pick(span));
        const int n = Pick(digits + 1);
        if (n > 0) s += SomeSeparator();
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('0' + Pick(10));
        return s;
    }

    /// "0", a separator and one of the given fraction digits.
    std::string Fraction(std::initializer_list<const char*> digits) {
        const char sep = SomeSeparator();
        return std::string("0") + sep + OneOf(digits);
    }

    /// A value of the order of the row's default, which keeps the geometry drawable.
    std::string OrdinaryText(int row) {
        switch (row) {
            case 1:
                return Decimal(10, 30, 2);
            case 2:
                return Chance(85) ? Decimal(40, 40, 2) : Decimal(5, 30, 2);
            case 3:
                return Decimal(20, 15, 1);
            case 4:
                return Decimal(35, 35, 1);
            case 5:
                return std::to_string(OneOf({0, 1, 2, 3, 4, 6, 10, 12, 20}));
            case 6:
            case 7:
                return Decimal(-10, 30, 1);
            case 9:
                return Fraction({"02", "05", "08", "1", "2", "3"});
            case 10:
                return std::to_string(OneOf({0, 1, 1, 2, 2, 3}));
            case 11:
                return Chance(90) ? Decimal(0, 3, 2) : "-" + Fraction({"1", "5", "05"});
            case 12:
                return Fraction({"001", "005", "01", "02", "1"});
        }
        return "";
    }

    std::string HostileReal() {
        static const char* const fixed[] = {
            "",       " ",       "abc",     "1..2",    "--5",
            "+",      "-",       "e5",      "1e",      "1E+",
            "5 ",     "  5  ",   "$FF",     "0x10",    "-0",
            "0",      "-3",      "1E4000",  "1E-4000", "-1E4000",
            "1E4932", "1E-4950", "1E-4951", "1E-5000", "1E500",
            "1E501",  "1E5000",  "1E308",   "1E-308",  "NAN",
            "INF",    "\t5",     "1 000",   "0x",      "12345678901234567890123"};
        // Drawn on every call, whichever text is picked.
        const std::string exponent = std::to_string(Pick(10001) - 5000);
        const std::string small = std::to_string(Pick(601));
        const std::string s(1, sep_), o(1, OtherSeparator());
        const std::string built[] = {s,
                                     s + "5",
                                     "5" + s,
                                     "1" + s + "1E4932",
                                     "1" + s + "2E4932",
                                     "1" + s + "5E3",
                                     "1" + o + "5",
                                     "1" + s + "2" + s + "3",
                                     "1E" + exponent,
                                     "-1E" + small};
        const auto i =
            static_cast<std::size_t>(Pick(static_cast<int>(std::size(fixed) + std::size(built))));
        return i < std::size(fixed) ? fixed[i] : built[i - std::size(fixed)];
    }

    std::string HostileInteger(int row) {
        static const char* const pool[] = {
            "0",          "1",           "3",           "-5",         "$FF",       "$ff",
            "x1F",        "X7",          "0x10",        "0X0A",       "$FFFFFFFF", "$80000000",
            "2147483648", "-2147483648", "-2147483649", "$100000000", "$",         "0x",
            "10.5",       "10,5",        "ten",         "",           " 7",        "7 ",
            "+4",         "-0",          "1E3",         "$-1",        "0x-1",      "$ 1"};
        // Huge counts that convert, for the electrons row only: the plates are drawn one by one,
        // so a huge count of plates would make every redraw take minutes.
        static const char* const big[] = {"2147483647", "$7FFFFFFF", "100000", "$FFFF"};
        if (row == 10 && Chance(15)) return OneOf(big);
        return OneOf(pool);
    }

    std::string TextFor(const ParamRow& r) {
        if (Chance(70)) return OrdinaryText(r.row);
        return r.kind == Kind::Real ? HostileReal() : HostileInteger(r.row);
    }

    // ---- The log and the accounting of error boxes ----

    void Log(const std::string& line) {
        log_.push_back(run_ ? "    [pass " + std::to_string(run_->passes) + "] " + line : line);
    }

    void CheckBoxes(std::size_t from, const std::string& where) {
        for (std::size_t i = from; i < boxes.size(); ++i) {
            Log("  box: " + boxes[i].text);
            EXPECT_TRUE(IsSystemMessage(boxes[i].text))
                << where << ": not one of the system's messages: " << boxes[i].text;
            EXPECT_EQ(boxes[i].caption, "fault_tests");
        }
    }

    /// Runs one action; at most one error box may come of it (none for `quiet` ones).
    template <class F>
    void Act(const std::string& what, F&& action, bool quiet = false) {
        Log(what);
        const std::size_t before = boxes.size();
        action();
        if (!run_) Settle();  // what the action leaves pending belongs to it
        CheckBoxes(before, what);
        EXPECT_LE(boxes.size() - before, quiet ? 0u : 1u) << what << ": one error, one box";
    }

    // ---- Actions ----

    void Restart() {
        sep_ = Chance(50) ? '.' : ',';
        Log(std::string("process start, decimal separator '") + sep_ + "'");
        Start(sep_);
        // Few electrons per run most of the time.
        const std::string count = OrdinaryText(10);
        Log("edit row 10 := '" + count + "'");
        SetRow("electrons", count);
    }

    void EnsureTrajectoryWindowShown() {
        if (!drawForm->isVisible()) GraphOut();
    }

    void Edit() {
        const ParamRow& r = OneOf(kRows);
        const std::string text = TextFor(r);
        const bool typed = Chance(25) && text.find('\t') == std::string::npos;
        Act(
            "edit row " + std::to_string(r.row) + " (" + r.name + ") := '" + text + "'" +
                (typed ? " by typing" : ""),
            [&] {
                auto* grid = inputsForm->inputGrid;
                QLineEdit* editor = nullptr;
                if (typed) {
                    // Moving to another cell closes the editor of the old one.
                    grid->setCurrentCell(r.row, 1);
                    editor = grid->Editor();
                    if (editor == nullptr || !editor->isVisible()) {
                        grid->editItem(grid->item(r.row, 1));
                        editor = grid->Editor();
                    }
                }
                if (editor != nullptr && editor->isVisible()) {
                    editor->selectAll();
                    if (text.empty())
                        QTest::keyClick(editor, Qt::Key_Backspace);
                    else
                        QTest::keyClicks(editor, QString::fromStdString(text));
                } else {
                    SetRow(r.row, text);
                }
            },
            true);
        EXPECT_EQ(inputsForm->inputGrid->Cell(1, r.row), text)
            << "a typed text reaches its cell at once";
    }

    void Accept() {
        Act("Accept", [&] {
            const Params before = Snapshot();
            const extended zoomBefore = zoom;
            const std::size_t boxesBefore = boxes.size();
            platform::Canvas& surface = drawForm->Surface();
            const bool marked = surface.Image().width() > 0 && surface.Image().height() > 0;
            const int mx = surface.Image().width() - 1, my = surface.Image().height() - 1;
            if (marked) surface.SetPixel(mx, my, QColor::fromRgb(kMarker));

            Click(inputsForm->acceptButton);

            // The cells as the click left them are the ones Accept read.
            const AcceptOutcome expected = PredictAccept();
            const std::size_t shown = boxes.size() - boxesBefore;
            EXPECT_EQ(zoom, zoomBefore);
            if (expected.error) {
                Log("  expected to fail: " + *expected.error);
                ASSERT_EQ(shown, 1u) << "a failing Accept shows one box";
                EXPECT_EQ(boxes.back().text, *expected.error);
                EXPECT_TRUE(Snapshot() == before)
                    << "a failing Accept changed parameters\n before: " << before
                    << "\n after:  " << Snapshot();
                if (marked) {
                    EXPECT_EQ(surface.PixelAt(mx, my), kMarker) << "and redraws nothing";
                }
            } else {
                EXPECT_TRUE(Snapshot() == expected.params)
                    << "Accept stores every row\n expected: " << expected.params
                    << "\n stored:   " << Snapshot();
                if (marked) {
                    EXPECT_NE(surface.PixelAt(mx, my), kMarker) << "and redraws";
                }
                ASSERT_LE(shown, 1u);
                if (shown == 1) {
                    EXPECT_TRUE(IsMathMessage(boxes.back().text))
                        << "only the redraw can fail now: " << boxes.back().text;
                } else {
                    EXPECT_EQ(LabelCaption(), SpeedText(emissionSpeed))
                        << "the redraw sets the label";
                }
            }
        });
    }

    void Zoom() {
        EnsureTrajectoryWindowShown();
        QScrollBar* bar = drawForm->zoomBar;
        const int before = bar->value();
        const int how = Pick(4);
        const int value = Pick(101);
        const QAbstractSlider::SliderAction action =
            OneOf({QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub,
                   QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepSub,
                   QAbstractSlider::SliderToMinimum, QAbstractSlider::SliderToMaximum});
        const Qt::Key key = OneOf({Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown,
                                   Qt::Key_Home, Qt::Key_End});
        const std::size_t boxesBefore = boxes.size();
        if (how <= 1)
            Act("zoom bar to " + std::to_string(value), [&] { bar->setValue(value); });
        else if (how == 2)
            Act("zoom bar action " + std::to_string(action), [&] { bar->triggerAction(action); });
        else
            Act("zoom bar key " + std::to_string(key), [&] { QTest::keyClick(bar, key); });
        EXPECT_EQ(zoom, ZoomAt(bar->value()));
        if (bar->value() != before && boxes.size() == boxesBefore) {
            EXPECT_EQ(LabelCaption(), SpeedText(emissionSpeed)) << "a zoom change redraws";
        }
    }

    void Resize() {
        const bool trajectory = Chance(65);
        if (trajectory) EnsureTrajectoryWindowShown();
        platform::TForm* form = trajectory ? static_cast<platform::TForm*>(drawForm) : inputsForm;
        // Tiny sizes include outer sizes within the frame, which leave no client area at all.
        const bool tiny = Chance(10);
        const int w = tiny ? 1 + Pick(60) : 60 + Pick(1140);
        const int h = tiny ? 1 + Pick(40) : 40 + Pick(860);
        Act(std::string("resize the ") + (trajectory ? "trajectory" : "parameter") + " window to " +
                std::to_string(w) + "x" + std::to_string(h),
            [&] { form->SetOuterSize(w, h); });
    }

    void CloseTrajectoryWindow() {
        Act("close the trajectory window", [] { drawForm->close(); });
        EXPECT_FALSE(drawForm->isVisible());
    }

    void GraphOut() {
        Act("Graph Out", [] { Click(inputsForm->GraphOutBtn); });
        EXPECT_TRUE(drawForm->isVisible());
    }

    void ActivateWindow() {
        const bool trajectory = Chance(60);
        if (trajectory) EnsureTrajectoryWindowShown();
        Act(std::string("bring the ") + (trajectory ? "trajectory" : "parameter") +
                " window to the front",
            [&] {
                QWidget* w = trajectory ? static_cast<QWidget*>(drawForm) : inputsForm;
                w->activateWindow();
            });
    }

    void Stop() {
        EnsureTrajectoryWindowShown();
        Act(
            "STOP", [] { Click(drawForm->StopButton); }, true);
        EXPECT_TRUE(stopRequested);
    }

    /// Closing the main window ends the program: a run going on stops, and the next action
    /// is a new start.
    void CloseMainWindow() {
        Act(
            "close the parameter window", [] { inputsForm->close(); }, true);
        EXPECT_TRUE(stopRequested);
    }

    void Comp() {
        EnsureTrajectoryWindowShown();
        if (Chance(40)) Stop();  // the run must clear the flag
        Run r;
        r.id = ++runs_;
        r.stopAfter = 1 + Pick(Chance(15) ? 1500 : 200);
        r.boxesAtPassEnd = boxes.size();
        r.labelAtPassEnd = LabelCaption();
        const std::size_t boxesBefore = boxes.size();
        Log("COMP (STOP in pass " + std::to_string(r.stopAfter) + " at the latest)");
        run_ = &r;
        QTimer::singleShot(0, qApp, [this, id = r.id] { Pass(id); });
        Click(drawForm->compButton);
        run_ = nullptr;
        CheckBoxes(r.boxesAtPassEnd, "between the run's steps");
        r.boxesOutside += boxes.size() - r.boxesAtPassEnd;
        Log("  the run ended after " + std::to_string(r.passes) + " passes, " +
            std::to_string(boxes.size() - boxesBefore) + " boxes");

        EXPECT_TRUE(drawForm->compButton->isEnabled()) << "COMP enabled again after the run";
        if (r.stopped) {
            EXPECT_EQ(r.passes, r.stoppedAt) << "no pump after STOP";
            EXPECT_TRUE(electron.pos.x == r.atStop.pos.x && electron.pos.y == r.atStop.pos.y &&
                        electron.vel.x == r.atStop.vel.x && electron.vel.y == r.atStop.vel.y)
                << "no step after STOP";
        }
        if (r.boxesOutside == 0) {
            const auto final = FinalSpeedText();
            EXPECT_TRUE(final.has_value()) << "the final speed overflows, yet no box";
            if (final) {
                EXPECT_EQ(LabelCaption(), *final) << "a run without an error shows its final speed";
            }
        } else if (!r.async) {
            // Nothing but the run's own steps could fail outside the actions: that ended it.
            EXPECT_EQ(r.boxesOutside, 1u) << "one error, one box";
            EXPECT_TRUE(IsMathMessage(boxes.back().text)) << boxes.back().text;
            EXPECT_EQ(LabelCaption(), r.labelAtPassEnd)
                << "a run that ends by an error keeps the label";
        }
        Settle();
        if (restartPending_) {
            restartPending_ = false;
            Restart();
        }
    }

    /// One pass of the running COMP's message pump, after one step of the run.
    void Pass(int id) {
        if (run_ == nullptr || run_->id != id) return;  // posted by a run that has ended
        Run& r = *run_;
        CheckBoxes(r.boxesAtPassEnd, "between the run's steps");
        r.boxesOutside += boxes.size() - r.boxesAtPassEnd;
        ++r.passes;
        if (r.passes == 1) {
            EXPECT_FALSE(stopRequested) << "a run starts with the stop flag clear";
        }
        EXPECT_FALSE(drawForm->compButton->isEnabled()) << "COMP enabled during a run";

        if (r.stopped) {
            // Reported when the run returns; keep asking, and give up on a run that cannot stop.
            stopRequested = true;
            if (r.passes > r.stoppedAt + 10000) {
                std::cerr << "a run does not stop; seed " << GetParam() << "\n";
                for (const std::string& line : log_)
                    std::cerr << "  " << line << "\n";
                std::abort();
            }
        } else if (HasFailure() || r.passes >= r.stopAfter) {
            StopRun(r);
        } else if (Chance(8)) {
            RunAction(r);
        }
        r.boxesAtPassEnd = boxes.size();
        r.labelAtPassEnd = LabelCaption();
        // The next pass is posted only now: an action during which Qt delivers posted events
        // of its own (showing a window does) lets the event loop go on to events posted
        // before that, in the same pump; this one must wait for the next pump.
        QTimer::singleShot(0, qApp, [this, id] { Pass(id); });
    }

    void StopRun(Run& r) {
        if (!drawForm->isVisible()) {
            r.async = true;
            GraphOut();
        }
        Act(
            "STOP", [] { Click(drawForm->StopButton); }, true);
        EXPECT_TRUE(stopRequested);
        r.stopped = true;
        r.stoppedAt = r.passes;
        r.atStop = electron;
    }

    void RunAction(Run& r) {
        const int p = Pick(100);
        if (p < 25) {
            Edit();
        } else if (p < 45) {
            Accept();
        } else if (p < 60) {
            if (!drawForm->isVisible()) r.async = true;
            Zoom();
        } else if (p < 68) {
            if (!drawForm->isVisible()) r.async = true;
            Resize();
        } else if (p < 73) {
            r.async = true;
            CloseTrajectoryWindow();
        } else if (p < 79) {
            r.async = true;
            GraphOut();
        } else if (p < 84) {
            r.async = true;
            ActivateWindow();
        } else if (p < 90) {
            StopRun(r);
        } else if (p < 92) {
            CloseMainWindow();
            r.stopped = true;
            r.stoppedAt = r.passes;
            r.atStop = electron;
            restartPending_ = true;
        } else if (!drawForm->compButton->isEnabled()) {  // else reported above
            Act(
                "COMP (during the run)", [] { Click(drawForm->compButton); }, true);
        }
    }

    void Step() {
        const int p = Pick(100);
        if (p < 32) {
            Edit();
        } else if (p < 46) {
            Accept();
        } else if (p < 60) {
            Comp();
        } else if (p < 64) {
            Stop();
        } else if (p < 72) {
            Zoom();
        } else if (p < 79) {
            Resize();
        } else if (p < 83) {
            CloseTrajectoryWindow();
        } else if (p < 88) {
            GraphOut();
        } else if (p < 97) {
            ActivateWindow();
        } else {
            CloseMainWindow();
            Restart();
        }
    }

    std::mt19937 rng_;
    char sep_ = '.';
    std::vector<std::string> log_;
    Run* run_ = nullptr;
    int runs_ = 0;
    bool restartPending_ = false;
};

TEST_P(FaultRun, RandomActions) {
    RunSeed(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Seeds, FaultRun, ::testing::ValuesIn(Seeds()),
                         [](const auto& seed) { return "Seed" + std::to_string(seed.param); });

}  // namespace
