#pragma once
// The control kinds every window is built from, and the few control classes Qt does not
// have as such. A window declares its controls as a table of ControlRow (see
// WindowBuilder.h); the builder makes one Qt widget per row.
//
//   kind              Qt class          notes
//   ShapeBox          QFrame            a frame grouping other controls; passive
//   Label             TextLabel         passive; plain text
//   TransparentLabel  PressLabel        a TextLabel that acts on the left-button press
//   PictureBox        QLabel            a picture from the program's resources; passive
//   EditBox           QLineEdit         one line; multiLine: QPlainTextEdit
//   Button            QPushButton       acts on a click
//   CheckBox          QCheckBox
//   ProgressBar       ProgressBarControl keeps the position as written
//   ListView          QTreeWidget       report style: columns, no tree decoration
//   Timer             WindowTimer       invisible
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QTimer>
#include <QValidator>

namespace app {

enum class ControlKind {
    ShapeBox,
    Label,
    TransparentLabel,
    PictureBox,
    EditBox,
    Button,
    CheckBox,
    ProgressBar,
    ListView,
    Timer,
};

// A label as every window draws it (Look.h): no background, so it never hides a
// neighbour's text; each "\n" starts a line, and a line longer than the label breaks
// where lines may break (between words, between CJK characters); lines are
// lineHeight() apart. A line of underscores only is a rule: it runs to the right edge
// of the label, however many underscores it has. The alignment places the lines.
class TextLabel : public QLabel {
    Q_OBJECT
public:
    explicit TextLabel(QWidget* parent);
    int lineHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A transparent label: the program's buttons. It acts when the left mouse button goes
// down on it, not on release. A press on it never drags the window.
class PressLabel : public TextLabel {
    Q_OBJECT
public:
    explicit PressLabel(QWidget* parent);

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A window timer. Periods are whole milliseconds: a period above 0 starts the timer or
// restarts it with the new period, 0 stops it, a negative period counts as 0, and
// setting the period it already has changes nothing (it does not restart).
class WindowTimer : public QObject {
    Q_OBJECT
public:
    explicit WindowTimer(QObject* parent);

    int period() const { return period_; }
    void setPeriod(int milliseconds);

signals:
    void tick();

private:
    QTimer timer_;
    int period_ = 0;
};

// A progress bar whose position is the plain integer last written, also outside the
// range; only the drawing is held to the range.
class ProgressBarControl : public QProgressBar {
    Q_OBJECT
public:
    explicit ProgressBarControl(QWidget* parent);

    int position() const { return position_; }
    void setPosition(int position);

private:
    int position_ = 0;
};

// Refuses any text whose GBK form is longer than a number of bytes: typing or pasting
// beyond the limit leaves the box as it was.
class GbkByteLimit : public QValidator {
    Q_OBJECT
public:
    GbkByteLimit(int maximumBytes, QObject* parent);
    State validate(QString& input, int& position) const override;

private:
    int maximumBytes_;
};

// The text of a control as the program reads and writes it. Line breaks are "\r\n", as
// in the system's own texts; labels give back exactly the text they were given.
// Shape boxes, progress bars, list views and timers have no text: empty.
QString controlText(const QObject* control);
void setControlText(QObject* control, const QString& text);

} // namespace app
