// A top-level window of the system: a drawing surface that the window shows, child controls
// placed in design pixels, and the window events the forms handle (create, show, paint,
// resize, activate, close), each run inside the error guard.
#pragma once

#include <QWidget>

#include <QKeySequence>

#include <functional>
#include <vector>

#include "platform/canvas.h"
#include "platform/design.h"

class QAction;
class QCloseEvent;
class QLabel;
class QPushButton;
class QScrollBar;

namespace platform {

class TForm : public QWidget {
  public:
    TForm();
    ~TForm() override;

    /// The window's outer (frame) width and height.
    int Width() const;
    int Height() const;
    /// Resizes the window to an outer (frame) size.
    void SetOuterSize(int width, int height);

    Canvas& Surface() { return canvas_; }
    /// The window colour the surface is erased to.
    QColor Colour() const { return colour_; }

    /// Erases the surface to the window colour and runs the paint routine once. Raises what
    /// the paint routine raises. Works while the window is hidden or minimized too.
    void Refresh();

    /// Shows the window: the show handler first, then the window itself.
    void Show();
    /// Shows the window (restoring it when minimized), brings it to the front and gives it the
    /// keyboard focus, and runs the activation handler. The window system's activation runs
    /// it only when the focus comes from the main window (the first made).
    void Activate();

    /// Sends the surface's changes to the screen, after the window has brought what it shows of
    /// the system's state up to date (FormCatchUp).
    void FlushSurface();

    /// The form that has the keyboard focus among the system's windows, if any.
    static TForm* ActiveForm();
    /// Every form that exists, in the order of creation.
    static const std::vector<TForm*>& All();

  protected:
    /// Place, outer size, caption, colour and font as stored at the design resolution.
    void SetDesign(const FormDesign& design);
    /// Places a child control at design pixels, scaled as the font was.
    void Place(QWidget* control, int left, int top, int width, int height) const;
    int Scaled(int designPixels) const;
    /// A push button, placed at design pixels.
    QPushButton* AddButton(const ControlDesign& design);
    /// A label at its design place that fits its width to its caption; what the surface holds
    /// shows around its text.
    QLabel* AddLabel(const ControlDesign& design);
    /// A horizontal scroll bar along the top edge at its design height, with the platform's
    /// defaults (range 0 ... 100, arrow and page steps 1), at `position`, taking the keyboard.
    QScrollBar* AddScrollBar(const char* name, int designHeight, int position);
    /// Keeps a control along the top edge, full width, at its design height.
    void AlignTop(QWidget* control, int designHeight);
    /// Keeps a control along the bottom edge, full width, at its design height.
    void AlignBottom(QWidget* control, int designHeight);
    /// Keeps a control filling the client area (what the top and bottom controls leave).
    void AlignClient(QWidget* control);
    /// A command of the window: an entry of its context menu and a keyboard shortcut that works
    /// anywhere in the window. The handler runs inside the error guard. The command's action,
    /// for a caption or a check mark that changes.
    QAction* AddCommand(const char* caption, const QKeySequence& shortcut,
                        std::function<void()> handler);

    virtual void FormShow() {}
    virtual void FormPaint() {}
    virtual void FormResize() {}
    virtual void FormActivate() {}
    /// Runs at the screen's update rate while a run pumps the messages (less often when the
    /// windows take long to follow, see Pump), and when it ends: a window that shows changing
    /// state brings it up to date here, and should change only what changed.
    virtual void FormCatchUp() {}
    /// Closing a window hides it; the main window's close also ends the program.
    virtual void FormClose() {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void EnterActive(bool byProgram);
    void ApplyAlignment();
    void FitOuterSize();

    enum class Edge { Top, Bottom, Client };
    struct Aligned {
        QWidget* control;
        Edge edge;
        int designHeight;  ///< of a top or bottom control
    };
    std::vector<Aligned> aligned_;

    Canvas canvas_;
    QColor colour_;
    double scale_ = 1;
    QSize designOuter_;
    bool outerFixed_ = false;
};

}  // namespace platform
