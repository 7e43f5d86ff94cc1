// The time step check's window: three runs polled from the event loop, then the report.
#include "forms/stepcheck.h"

#include <QCoreApplication>
#include <QFontDatabase>

#include "picture/picture.h"
#include "platform/files.h"
#include "platform/guard.h"

namespace {

inline constexpr platform::FormDesign kForm{100, 140, 980, 420, "time step check", "MS Sans Serif",
                                            -12};
constexpr int kProgressHeight = 24;

}  // namespace

// The timer is given its interval and handler here but stays off until Start. Poll throws when the
// study has failed, so each tick calls it through platform::Guard.
TstepCheckForm::TstepCheckForm() {
    setObjectName("stepCheckForm");
    SetDesign(kForm);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName("progressBar");
    // Thousandths of the electrons flown, the scale Poll computes.
    progressBar->setRange(0, 1000);
    AlignTop(progressBar, kProgressHeight);
    progressLabel = AddLabel({"progressLabel", 0, 0, 0, 0, ""});
    AlignBottom(progressLabel, 20);
    reportText = new QPlainTextEdit(this);
    reportText->setObjectName("reportText");
    reportText->setReadOnly(true);
    reportText->setLineWrapMode(QPlainTextEdit::NoWrap);
    reportText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    reportText->setContextMenuPolicy(Qt::NoContextMenu);  // the window's menu
    AlignClient(reportText);
    AddCommand("Copy report", QKeySequence::Copy, [this] { copyReportClick(); });
    AddCommand("Save report…", QKeySequence::Save, [this] { saveReportClick(); });
    pollTimer_.setInterval(25);
    QObject::connect(&pollTimer_, &QTimer::timeout, this,
                     [this] { platform::Guard([this] { Poll(); }, this); });
}

// The timer stops before the study is released, so that no tick can poll a study that is gone.
TstepCheckForm::~TstepCheckForm() {
    pollTimer_.stop();
    study_.reset();
}

// An earlier check is ended first. The new study becomes study_ once its workers have been
// started, and the timer starts last. If starting throws, the timer stays off and study_ still
// holds the stopped one.
void TstepCheckForm::Start(const params::Texts& texts, engine::Integrator integrator) {
    Stop();
    // Built before the report is cleared: if the setup is refused here, the last report stays on
    // show.
    auto study = std::make_unique<studies::StepCheckStudy>(
        parts::Setup{texts, parts::kDefaultMaxSteps, integrator});
    const std::array<std::string, 3>& steps = study->Steps();
    report_.clear();
    reportText->setPlainText(QString());
    progressBar->setValue(0);
    progressLabel->setText(QString::fromStdString(
        "flying the run at " + steps[0] + ", " + steps[1] + " and " + steps[2] +
        " ns with the integrator " + engine::IntegratorName(integrator) + " on worker processes…"));
    runs::WorkerExecutor workers(parts::ProcessorCount(),
                                 QCoreApplication::applicationVersion().toStdString());
    study->Start(workers, StoredFrame());
    study_ = std::move(study);
    pollTimer_.start();
}

// One timer tick: collect what the workers have ready, move the bar, then either report a failure,
// wait for the next tick or write the report.
void TstepCheckForm::Poll() {
    if (!Running()) return;
    const bool more = study_->Poll(0);
    // The electrons of the three runs, so that the bar moves while a slow run flies.
    const std::int64_t electrons = std::max<std::int64_t>(study_->Electrons(), 1);
    // Multiplying before dividing keeps the integer division from giving 0 until the end: 1500 of
    // 6000 electrons give 1500000 / 6000 = 250, a quarter of the bar. The minimum of 1 above
    // avoids a division by zero.
    progressBar->setValue(static_cast<int>(study_->ElectronsFinished() * 1000 / electrons));
    const std::string failure = study_->Failure();
    if (!failure.empty()) {
        // Stopped before the throw, or the next tick would raise the same failure again.
        Stop();
        progressLabel->setText(QString::fromStdString(failure));
        throw parts::WorkerError(failure);
    }
    if (more) return;
    Stop();
    // Stop ends the workers but keeps study_, so its result can still be read here and for the
    // summary below.
    report_ = parts::StepCheckText(study_->Result());
    reportText->setPlainText(QString::fromStdString(report_));
    progressLabel->setText(QString::fromStdString("done: the same electrons at three time steps; " +
                                                  parts::StepOrderSummary(study_->Result())));
}

// Does nothing more than stop the timer when no check has been started yet, so Start can call it
// the first time too.
void TstepCheckForm::Stop() {
    pollTimer_.stop();
    if (study_) study_->Stop();  // ends every worker still running
}

// A finished check keeps its report and its "done" line; one still running is ended and marked as
// stopped.
void TstepCheckForm::FormClose() {
    if (Running()) {
        Stop();
        progressLabel->setText(QStringLiteral("stopped"));
    }
}

// Takes the text shown, which is empty from Start until the check is done.
void TstepCheckForm::copyReportClick() {
    platform::CopyToClipboard(reportText->toPlainText().toStdString());
}

void TstepCheckForm::saveReportClick() {
    const std::string path =
        platform::AskSaveFileName("Save report", "Text files (*.txt)", "time-step-check.txt");
    if (path.empty()) return;
    platform::SaveText(path, reportText->toPlainText().toStdString());
}

// Shown before the check starts, so the window is already up if Start throws.
void TstepCheckForm::Open(const params::Texts& texts, engine::Integrator integrator) {
    show();
    raise();
    activateWindow();
    Start(texts, integrator);
}
