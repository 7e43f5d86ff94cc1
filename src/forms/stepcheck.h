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

#include "engine/integrator.h"
#include "params/params.h"
#include "platform/form.h"
#include "studies/stepcheck.h"
#include "studies/stepcheck_study.h"

class TstepCheckForm : public platform::TForm {
  public:
    TstepCheckForm();
    ~TstepCheckForm() override;

    QLabel* progressLabel;
    QProgressBar* progressBar;
    QPlainTextEdit* reportText;

    /// Shows the window in front and starts the check of a setup (texts with a point).
    void Open(const params::Texts& texts,
              engine::Integrator integrator = engine::Integrator::Model);
    /// Starts the check of a setup (texts with a point) flown with `integrator`, ending one
    /// still running.
    void Start(const params::Texts& texts,
               engine::Integrator integrator = engine::Integrator::Model);
    bool Running() const { return study_ && study_->Running(); }
    /// The report, once the check is done ("" before).
    const std::string& Report() const { return report_; }

    void copyReportClick();
    void saveReportClick();
    void FormClose() override;

  private:
    void Poll();
    void Stop();
    std::unique_ptr<studies::StepCheckStudy> study_;
    std::string report_;
    QTimer pollTimer_;
};
