// The sweep window: one or two parameters of the parameter window's setup swept over ranges,
// the cases run on worker processes beside the windows, and a chart that fills as they end.
// It reads the grid's texts and changes nothing else: the simulation's parameters and the
// trajectory window's run stay as they are.
#pragma once

#include <QComboBox>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "charts/sweep_chart.h"
#include "params/params.h"
#include "platform/form.h"
#include "runs/executor.h"
#include "studies/sweep.h"
#include "studies/sweep_study.h"

class TsweepForm : public platform::TForm {
  public:
    /// Where the sweep's setup comes from: the parameter grid's value text of a row as it
    /// shows it, the grid's texts converted as Accept converts them (with a point; a cell
    /// that does not convert raises and is shown where it is), and the integrator the next
    /// run takes (the model's when none is given).
    struct Setup {
        std::function<std::string(int row)> value;
        std::function<params::Texts()> checkedTexts;
        std::function<engine::Integrator()> integrator = {};
    };
    explicit TsweepForm(Setup setup);
    ~TsweepForm() override;

    /// The swept parameters (the grid's read rows by their labels; the second may be none)
    /// and their ranges.
    QComboBox* firstParameter;
    QLineEdit *firstFrom, *firstTo, *firstCount;
    QComboBox* secondParameter;
    QLineEdit *secondFrom, *secondTo, *secondCount;
    /// The step limit of a flight, as --max-steps gives it.
    QLineEdit* stepLimit;
    QPushButton* startButton;
    QPushButton* stopButton;
    QProgressBar* progressBar;
    QLabel* progressLabel;
    QGraphicsView* chartView;

    /// Shows the window in front.
    void Open();
    void startButtonClick();
    void stopButtonClick();
    void copyChartClick();
    void saveChartClick();
    void saveTableClick();
    void saveSummaryClick();
    /// Runs the cases whose workers failed again, each with its setup as the sweep had it.
    void runFailedClick();

    /// Whether cases are running now.
    bool Running() const { return study_.Running(); }
    /// The cases done so far, those whose workers failed, and all of them (of the last sweep
    /// started).
    std::size_t CasesDone() const { return done_; }
    std::size_t CasesFailed() const { return failed_; }
    std::size_t Cases() const { return study_.Result().cases.size(); }
    const charts::SweepChart* Chart() const { return chart_.get(); }
    /// The sweep's finished cases only (the failed ones among them), in case order.
    parts::Sweep Finished() const;

    void FormClose() override;

  private:
    /// Reads what polling the workers gave; ends the sweep when nothing is left.
    void Poll();
    void Take(std::size_t caseIndex, const parts::CaseResult& result);
    /// Runs these cases on the workers.
    void RunCases(const std::vector<std::size_t>& cases);
    /// The progress, with `ending` after the counts ("" while running).
    void ShowProgress(const std::string& ending = "");
    /// Ends the workers at once; the cases done stay.
    void End(const char* how);
    void FillRange(QComboBox* parameter, QLineEdit* from, QLineEdit* to);

    Setup setup_;
    studies::SweepStudy study_;
    std::vector<bool> finished_;
    std::size_t done_ = 0, failed_ = 0;
    std::unique_ptr<charts::SweepChart> chart_;
    QTimer pollTimer_;
    std::chrono::steady_clock::time_point started_;
};
