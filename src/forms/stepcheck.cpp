// The time step check's window: three runs polled from the event loop, then the report.
#include "forms/stepcheck.h"

#include <QCoreApplication>
#include <QFontDatabase>

#include "picture/picture.h"
#include "platform/files.h"
#include "platform/guard.h"

TstepCheckForm* stepCheckForm = nullptr;

namespace {

inline constexpr platform::FormDesign kForm{100, 140, 980, 420, "time step check", "MS Sans Serif",
                                            -12};
constexpr int kProgressHeight = 24;

}  // namespace

TstepCheckForm::TstepCheckForm() {
    setObjectName("stepCheckForm");
    SetDesign(kForm);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName("progressBar");
    progressBar->setRange(0, 3);
    progressBar->setFormat(QStringLiteral("%v of 3 runs"));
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

TstepCheckForm::~TstepCheckForm() {
    pollTimer_.stop();
    pool_.reset();
}

void TstepCheckForm::Start(const params::Texts& texts) {
    Stop();
    parts::Setup setup{texts, parts::kDefaultMaxSteps};
    const std::array<parts::Setup, 3> setups = parts::StepCheckSetups(setup);
    for (const parts::Setup& s : setups)
        params::Check(s.texts, '.');
    const int row = params::RowOfKey("time_step_ns");
    std::vector<parts::Task> tasks;
    check_ = {};
    for (std::size_t k = 0; k < 3; ++k) {
        check_.steps[k] = setups[k].texts[row];
        tasks.push_back({setups[k], {0, parts::ElectronsOf(setups[k])}, true});
    }
    done_ = 0;
    report_.clear();
    reportText->setPlainText(QString());
    progressBar->setValue(0);
    progressLabel->setText(QString::fromStdString("flying the run at " + check_.steps[0] + ", " +
                                                  check_.steps[1] + " and " + check_.steps[2] +
                                                  " ns on worker processes…"));
    pool_ = std::make_unique<parts::TaskPool>(std::move(tasks), StoredFrame(),
                                              std::min(3, parts::ProcessorCount()),
                                              QCoreApplication::applicationVersion().toStdString());
    pollTimer_.start();
}

void TstepCheckForm::Poll() {
    if (!pool_) return;
    std::string failure;
    const bool more = pool_->Poll(0, [&](std::size_t k, const parts::TaskResult& r) {
        if (!r.failure.empty() && failure.empty())
            failure = "the worker of the run at " + check_.steps[k] + " ns " + r.failure;
        check_.runs[k] = r.part;
        ++done_;
    });
    progressBar->setValue(done_);
    if (!failure.empty()) {
        Stop();
        progressLabel->setText(QString::fromStdString(failure));
        throw parts::WorkerError(failure);
    }
    if (more) return;
    Stop();
    report_ = parts::StepCheckText(check_);
    reportText->setPlainText(QString::fromStdString(report_));
    progressLabel->setText(QStringLiteral("done: the same electrons at three time steps"));
}

void TstepCheckForm::Stop() {
    pollTimer_.stop();
    pool_.reset();  // ends every worker still running
}

void TstepCheckForm::FormClose() {
    if (Running()) {
        Stop();
        progressLabel->setText(QStringLiteral("stopped"));
    }
}

void TstepCheckForm::copyReportClick() {
    platform::CopyToClipboard(reportText->toPlainText().toStdString());
}

void TstepCheckForm::saveReportClick() {
    const std::string path =
        platform::AskSaveFileName("Save report", "Text files (*.txt)", "time-step-check.txt");
    if (path.empty()) return;
    platform::SaveText(path, reportText->toPlainText().toStdString());
}

void OpenStepCheck(const params::Texts& texts) {
    if (!stepCheckForm) stepCheckForm = new TstepCheckForm();
    stepCheckForm->show();
    stepCheckForm->raise();
    stepCheckForm->activateWindow();
    stepCheckForm->Start(texts);
}
