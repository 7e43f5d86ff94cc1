// The time step check's window: the setup of the run shown flown at its time step, at half and
// at a quarter of it, on worker processes beside the windows, and the report of what changes.
// Closing the window ends its workers.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

#include <memory>
#include <string>

#include "params/params.h"
#include "parts/stepcheck.h"
#include "parts/workers.h"
#include "platform/form.h"

class TstepCheckForm : public platform::TForm {
  public:
    TstepCheckForm();
    ~TstepCheckForm() override;

    QLabel* progressLabel;
    QProgressBar* progressBar;
    QPlainTextEdit* reportText;

    /// Shows the window in front and starts the check of a setup (texts with a point).
    void Open(const params::Texts& texts);
    /// Starts the check of a setup (texts with a point), ending one still running.
    void Start(const params::Texts& texts);
    bool Running() const { return pool_ != nullptr; }
    /// The report, once the check is done ("" before).
    const std::string& Report() const { return report_; }

    void copyReportClick();
    void saveReportClick();
    void FormClose() override;

  private:
    void Poll();
    void Stop();
    std::unique_ptr<parts::TaskPool> pool_;
    parts::StepCheck check_;
    int done_ = 0;
    std::string report_;
    QTimer pollTimer_;
};
