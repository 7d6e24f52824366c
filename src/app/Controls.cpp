#include "app/Controls.h"

#include "platform/Gbk.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

namespace app {

namespace {

// A label keeps the text it was given here; it shows the text with "\n" breaks.
constexpr char kStoredText[] = "taolinText";

const QLatin1String kSystemBreak("\r\n");
const QLatin1String kQtBreak("\n");

QString withQtBreaks(QString text) { return text.replace(kSystemBreak, kQtBreak); }
QString withSystemBreaks(QString text) { return text.replace(kQtBreak, kSystemBreak); }

} // namespace

PressLabel::PressLabel(QWidget* parent) : QLabel(parent) {}

void PressLabel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        emit pressed();
}

WindowTimer::WindowTimer(QObject* parent) : QObject(parent)
{
    connect(&timer_, &QTimer::timeout, this, &WindowTimer::tick);
}

void WindowTimer::setPeriod(int milliseconds)
{
    const int period = milliseconds < 0 ? 0 : milliseconds;
    if (period == period_)
        return;
    period_ = period;
    if (period == 0)
        timer_.stop();
    else
        timer_.start(period);
}

ProgressBarControl::ProgressBarControl(QWidget* parent) : QProgressBar(parent) {}

void ProgressBarControl::setPosition(int position)
{
    position_ = position;
    setValue(qBound(minimum(), position, maximum()));
}

GbkByteLimit::GbkByteLimit(int maximumBytes, QObject* parent) : QValidator(parent), maximumBytes_(maximumBytes) {}

QValidator::State GbkByteLimit::validate(QString& input, int&) const
{
    return platform::toGbk(input).size() <= size_t(maximumBytes_) ? Acceptable : Invalid;
}

QString controlText(const QObject* control)
{
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->property(kStoredText).toString();
    if (auto* line = qobject_cast<const QLineEdit*>(control))
        return line->text();
    if (auto* box = qobject_cast<const QPlainTextEdit*>(control))
        return withSystemBreaks(box->toPlainText());
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    return {};
}

void setControlText(QObject* control, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setProperty(kStoredText, text);
        label->setText(withQtBreaks(text));
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->setText(text);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
        box->setPlainText(withQtBreaks(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    }
}

} // namespace app
