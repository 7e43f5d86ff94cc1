// The top-level window: design layout and scaling, the surface it shows, refresh, showing,
// activation, outer-size fitting and the guarded window events.
#include "platform/form.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <vector>

#include "numtext/numtext.h"
#include "platform/controls.h"
#include "platform/guard.h"

namespace platform {

namespace {

std::vector<TForm*>& Forms() {
    static std::vector<TForm*> forms;
    return forms;
}

TForm* activeForm = nullptr;

}  // namespace

TForm::TForm() {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_StaticContents);
    colour_ = palette().color(QPalette::Button);
    Forms().push_back(this);
    static bool watching = false;
    if (!watching) {
        watching = true;
        // Coming back from another application is no activation: forget the active form
        // while the application is in the background.
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged,
                         [](Qt::ApplicationState state) {
                             if (state != Qt::ApplicationActive) activeForm = nullptr;
                         });
    }
}

TForm::~TForm() {
    auto& forms = Forms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (activeForm == this) activeForm = nullptr;
}

int TForm::Width() const {
    return frameGeometry().width();
}
int TForm::Height() const {
    return frameGeometry().height();
}

void TForm::SetOuterSize(int width, int height) {
    const QSize frame = frameGeometry().size() - size();
    resize(width - frame.width(), height - frame.height());
}

const std::vector<TForm*>& TForm::All() {
    return Forms();
}

TForm* TForm::ActiveForm() {
    return activeForm;
}

void TForm::SetDesign(const FormDesign& design) {
    const auto& [left, top, outerWidth, outerHeight, caption, fontFamily, fontHeight] = design;
    setWindowTitle(QString::fromUtf8(caption));
    // The font scales with the screen's resolution; when the text height in the scaled font
    // differs from the design's, the controls scale by the same ratio.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    QFont f(QString::fromUtf8(fontFamily));
    f.setPixelSize(std::max(1, qRound(std::abs(fontHeight) * dpi / kDesignPixelsPerInch)));
    setFont(f);
    const int textHeight = QFontMetrics(f).height();
    scale_ = textHeight == kDesignTextHeight ? 1.0 : double(textHeight) / kDesignTextHeight;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour_);
    setPalette(pal);
    designOuter_ = QSize(outerWidth, outerHeight);
    move(left, top);
    resize(outerWidth, outerHeight);
    canvas_.Resize(size(), colour_);
}

int TForm::Scaled(int designPixels) const {
    return qRound(designPixels * scale_);
}

void TForm::Place(QWidget* control, int left, int top, int width, int height) const {
    control->setGeometry(Scaled(left), Scaled(top), Scaled(width), Scaled(height));
}

QPushButton* TForm::AddButton(const ControlDesign& design) {
    auto* button = new QPushButton(QString::fromUtf8(design.caption), this);
    button->setObjectName(design.name);
    Place(button, design.left, design.top, design.width, design.height);
    return button;
}

QLabel* TForm::AddLabel(const ControlDesign& design) {
    auto* label = new QLabel(QString::fromUtf8(design.caption), this);
    label->setObjectName(design.name);
    label->move(Scaled(design.left), Scaled(design.top));
    label->adjustSize();
    return label;
}

QScrollBar* TForm::AddScrollBar(const char* name, int designHeight, int position) {
    auto* bar = new QScrollBar(Qt::Horizontal, this);
    bar->setObjectName(name);
    bar->setRange(0, 100);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    TakeKeys(bar);
    bar->setValue(position);
    AlignTop(bar, designHeight);
    return bar;
}

void TForm::AlignTop(QWidget* control, int designHeight) {
    aligned_.push_back({control, Edge::Top, designHeight});
    ApplyAlignment();
}

void TForm::AlignBottom(QWidget* control, int designHeight) {
    aligned_.push_back({control, Edge::Bottom, designHeight});
    ApplyAlignment();
}

void TForm::AlignClient(QWidget* control) {
    aligned_.push_back({control, Edge::Client, 0});
    ApplyAlignment();
}

QAction* TForm::AddCommand(const char* caption, const QKeySequence& shortcut,
                           std::function<void()> handler) {
    auto* action = new QAction(QString::fromUtf8(caption), this);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, this,
                     [this, handler = std::move(handler)] { Guard(handler, this); });
    addAction(action);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    return action;
}

void TForm::ApplyAlignment() {
    QRect client = rect();
    for (const Aligned& a : aligned_) {
        const int h = Scaled(a.designHeight);
        switch (a.edge) {
            case Edge::Top:
                a.control->setGeometry(client.left(), client.top(), client.width(), h);
                client.setTop(client.top() + h);
                break;
            case Edge::Bottom:
                a.control->setGeometry(client.left(), client.bottom() + 1 - h, client.width(), h);
                client.setBottom(client.bottom() - h);
                break;
            case Edge::Client:
                break;
        }
    }
    for (const Aligned& a : aligned_)
        if (a.edge == Edge::Client) a.control->setGeometry(client);
}

void TForm::Refresh() {
    canvas_.Erase(colour_);
    FormPaint();
    update();
}

void TForm::Show() {
    FormShow();
    show();
}

void TForm::Activate() {
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    EnterActive(true);
}

void TForm::EnterActive(bool byProgram) {
    // The program's own activation (start, Graph Out) always counts; the window system's
    // counts when the focus comes from the main window (the first one made). Coming back
    // from a later window of the system counts no more than coming back from another
    // program does.
    TForm* previous = activeForm;
    activeForm = this;
    const bool fromMain =
        previous != nullptr && previous != this && !All().empty() && previous == All().front();
    if (byProgram || fromMain) FormActivate();
}

void TForm::FlushSurface() {
    Guard([this] { FormCatchUp(); });
    if (canvas_.HasDirty()) update(canvas_.TakeDirty());
}

void TForm::paintEvent(QPaintEvent* event) {
    // A system expose is served from the surface: what a run has drawn survives it.
    QPainter p(this);
    p.drawImage(event->rect(), canvas_.View(), event->rect());
}

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    canvas_.Resize(size(), colour_);
    ApplyAlignment();
    Guard([this] { FormResize(); }, this);
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FitOuterSize();
}

void TForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    FitOuterSize();
}

void TForm::FitOuterSize() {
    // The stored size is the outer one: once a window manager has framed the window (which
    // may come some time after it is first shown), the frame is taken off, once.
    if (outerFixed_ || !designOuter_.isValid() || !isVisible()) return;
    const QSize frame = frameGeometry().size() - size();
    if (frame.width() <= 0 && frame.height() <= 0) return;
    outerFixed_ = true;
    resize(designOuter_ - frame);
}

void TForm::closeEvent(QCloseEvent* event) {
    Guard([this] { FormClose(); }, this);
    event->accept();
}

bool TForm::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowActivate:
            Guard([this] { EnterActive(false); }, this);
            break;
        case QEvent::LocaleChange:
            numtext::ReadDecimalSeparatorFromLocale();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

}  // namespace platform
