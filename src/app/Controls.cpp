/*
 * Implements the controls of Controls.h and the text accessors of the program. TextLabel paints
 * its own text in two passes: first it lays out and counts every line, then it draws each line
 * lineHeight() apart. controlText and setControlText convert between the program's "\r\n" breaks
 * and Qt's "\n". A label keeps the untranslated text in a dynamic property, so reading it back
 * returns exactly what was written.
 */
#include "app/Controls.h"

#include "app/Look.h"
#include "platform/Gbk.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <memory>
#include <vector>
#include <QPlainTextEdit>

namespace app {

namespace {

// A label keeps the text it was given here; it shows the text with "\n" breaks.
constexpr char kStoredText[] = "taolinText";

const QLatin1String kSystemBreak("\r\n");
const QLatin1String kQtBreak("\n");

// Only the "\r\n" pair is replaced: "a\r\nb" becomes "a\nb", and a lone "\r" stays.
QString withQtBreaks(QString text) { return text.replace(kSystemBreak, kQtBreak); }
QString withSystemBreaks(QString text) { return text.replace(kQtBreak, kSystemBreak); }

} // namespace

TextLabel::TextLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

int TextLabel::lineHeight() const { return app::lineHeight(font()); }

void TextLabel::paintEvent(QPaintEvent*)
{
    const QRect area = contentsRect();
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    int lines = 0;
    // First pass: every paragraph is laid out and its lines counted, because vertical centring
    // needs the total before anything is drawn.
    for (const QString& paragraph : text().split(QLatin1Char('\n'))) {
        const bool rule = !paragraph.isEmpty() && paragraph.count(QLatin1Char('_')) == paragraph.size();
        // A rule is drawn long enough to reach the edge; the label cuts it there.
        const qreal underscore = qMax(1.0, QFontMetricsF(font()).horizontalAdvance(QLatin1Char('_')));
        // Example: a 200 px area with a 6 px underscore gives ceil(33.3) = 34. A longer rule keeps
        // its own length, and NoWrap lets the label clip it at the edge.
        const auto ruleLength = qsizetype(std::ceil(area.width() / underscore));
        auto& layout = paragraphs.emplace_back(std::make_unique<QTextLayout>(
            rule ? QString(qMax(ruleLength, paragraph.size()), QLatin1Char('_')) : paragraph, font()));
        QTextOption option;
        option.setWrapMode(rule ? QTextOption::NoWrap : QTextOption::WordWrap);
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(area.width());
            ++lines;
        }
        layout->endLayout();
    }
    const int pitch = lineHeight();
    QPointF at(area.left(), area.top());
    if (alignment() & Qt::AlignVCenter)
        at.ry() += (area.height() - lines * pitch) / 2;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    for (const auto& layout : paragraphs) {
        for (int i = 0; i < layout->lineCount(); ++i, at.ry() += pitch) {
            const QTextLine line = layout->lineAt(i);
            const qreal room = area.width() - line.naturalTextWidth();
            // Example: a 100 px area and a 37 px line leave 63 px of room, so a centred line is
            // indented floor(31.5) = 31.
            const qreal indent = alignment() & Qt::AlignHCenter ? std::floor(room / 2)
                                 : alignment() & Qt::AlignRight ? std::floor(room)
                                                                : 0;
            line.draw(&painter, at + QPointF(indent, 0));
        }
    }
}

PressLabel::PressLabel(QWidget* parent) : TextLabel(parent) {}

void PressLabel::mousePressEvent(QMouseEvent* event)
{
    // The press is accepted for every button, so it does not pass on to the parent widget.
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
    // The comparison comes after clamping, so -5 counts the same as 0. An unchanged period returns
    // early and does not restart the running timer.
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
    // The raw value is kept for position() and only the drawn value is bounded: 150 on a 0–100 bar
    // reads back 150 but draws full.
    position_ = position;
    setValue(qBound(minimum(), position, maximum()));
}

GbkByteLimit::GbkByteLimit(int maximumBytes, QObject* parent) : QValidator(parent), maximumBytes_(maximumBytes) {}

QValidator::State GbkByteLimit::validate(QString& input, int&) const
{
    // The whole input, partial typing included, is judged by its GBK byte length. Anything over
    // the limit is Invalid, never Intermediate.
    return platform::toGbk(input).size() <= size_t(maximumBytes_) ? Acceptable : Invalid;
}

QString controlText(const QObject* control)
{
    // QLabel is checked first, so TextLabel and PressLabel land here. A label never set through
    // setControlText has no property and gives an empty string.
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
        // The property keeps the text as given, because the shown text has its breaks rewritten.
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
