#include "app/WindowBuilder.h"

#include "app/Look.h"

#include <QCheckBox>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>

#include <algorithm>

namespace app {

namespace {

QString checkTable(std::span<const ControlRow> layout)
{
    QSet<QString> containers;  // controls built so far that can hold others
    QSet<QString> names;
    for (const ControlRow& row : layout) {
        const QString name = QString::fromUtf8(row.name);
        const QString parent = QString::fromUtf8(row.parent);
        if (names.contains(name))
            return QStringLiteral("control %1 is listed twice").arg(name);
        if (!parent.isEmpty() && !containers.contains(parent))
            return QStringLiteral("control %1 names parent %2, which is not a control listed before it")
                .arg(name, parent);
        names.insert(name);
        if (row.kind != ControlKind::Timer)
            containers.insert(name);
    }
    return {};
}

bool isActive(ControlKind kind)
{
    switch (kind) {
    case ControlKind::TransparentLabel:
    case ControlKind::EditBox:
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::ListView:
        return true;
    default:
        return false;
    }
}

QLabel* makeLabel(QLabel* label, const ControlRow& row)
{
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setControlText(label, QString::fromUtf8(row.text));
    return label;
}

// The stars of a password box are the style's to choose; the windows ask for "*".
const QString kPasswordStars = QStringLiteral("lineedit-password-character: 42;");

// A transparent label alone in its frame is a button: its caption is centred, clear of
// the frame. Other transparent labels (captions of boxes) keep to the left.
void placeCaptions(std::span<const ControlRow> layout, const QHash<QString, QWidget*>& built)
{
    QHash<QString, int> controlsIn;
    for (const ControlRow& row : layout)
        ++controlsIn[QString::fromUtf8(row.parent)];
    QHash<QString, ControlKind> kinds;
    for (const ControlRow& row : layout)
        kinds.insert(QString::fromUtf8(row.name), row.kind);
    for (const ControlRow& row : layout) {
        if (row.kind != ControlKind::TransparentLabel)
            continue;
        const QString parent = QString::fromUtf8(row.parent);
        const bool button = kinds.value(parent, ControlKind::Timer) == ControlKind::ShapeBox && controlsIn[parent] == 1;
        static_cast<QLabel*>(built.value(QString::fromUtf8(row.name)))
            ->setAlignment(button ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    }
}

QWidget* makeEditBox(QWidget* parent, const ControlRow& row)
{
    if (row.multiLine) {
        auto* box = new QPlainTextEdit(parent);
        box->setReadOnly(row.readOnly);
        box->setVerticalScrollBarPolicy(row.verticalScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        box->setTabChangesFocus(true);
        setControlText(box, QString::fromUtf8(row.text));
        return box;
    }
    auto* box = new QLineEdit(parent);
    box->setReadOnly(row.readOnly);
    box->setFrame(true);
    // The box keeps a pixel above and below its text; the tables' 16-pixel boxes need
    // them for the line itself.
    box->setTextMargins(0, -1, 0, -1);
    if (row.password) {
        box->setEchoMode(QLineEdit::Password);
        box->setStyleSheet(kPasswordStars);
    }
    if (row.byteLimit > 0)
        box->setValidator(new GbkByteLimit(row.byteLimit, box));
    box->setText(QString::fromUtf8(row.text));
    return box;
}

QWidget* makeWidget(QWidget* parent, const ControlRow& row)
{
    switch (row.kind) {
    case ControlKind::ShapeBox: {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Plain);
        return frame;
    }
    case ControlKind::Label:
        return makeLabel(new TextLabel(parent), row);
    case ControlKind::TransparentLabel:
        return makeLabel(new PressLabel(parent), row);
    case ControlKind::PictureBox: {
        auto* picture = makeLabel(new QLabel(parent), row);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (*row.picture)
            picture->setPixmap(QPixmap(QString::fromUtf8(row.picture)));
        return picture;
    }
    case ControlKind::EditBox:
        return makeEditBox(parent, row);
    case ControlKind::Button:
        return new QPushButton(QString::fromUtf8(row.text), parent);
    case ControlKind::CheckBox:
        return new QCheckBox(QString::fromUtf8(row.text), parent);
    case ControlKind::ProgressBar: {
        auto* bar = new ProgressBarControl(parent);
        bar->setRange(0, 100);
        bar->setTextVisible(false);
        return bar;
    }
    case ControlKind::ListView: {
        auto* list = new QTreeWidget(parent);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->header()->setStretchLastSection(false);
        return list;
    }
    case ControlKind::Timer:
        break;
    }
    return nullptr;
}


} // namespace

QString buildControls(QWidget& window, std::span<const ControlRow> layout)
{
    if (QString problem = checkTable(layout); !problem.isEmpty())
        return problem;

    window.setFont(baseFont());
    QHash<QString, QWidget*> built;
    QList<QWidget*> stack;       // in table order
    QSet<QWidget*> holdsActive;  // takes presses or keys, or holds a control that does
    QList<WindowTimer*> timers;
    for (const ControlRow& row : layout) {
        const QString name = QString::fromUtf8(row.name);
        if (row.kind == ControlKind::Timer) {
            auto* timer = new WindowTimer(&window);
            timer->setObjectName(name);
            timers << timer;
            continue;
        }
        QWidget* parent = *row.parent ? built.value(QString::fromUtf8(row.parent)) : &window;
        QWidget* widget = makeWidget(parent, row);
        widget->setObjectName(name);
        widget->setGeometry(row.place.x, row.place.y, row.place.width, row.place.height);
        widget->setFont(controlFont(QString::fromUtf8(row.font), row.fontSize, row.bold));
        if (row.hidden)
            widget->hide();
        built.insert(name, widget);
        stack << widget;
        if (isActive(row.kind)) {
            for (QWidget* holder = widget; holder != &window; holder = holder->parentWidget())
                holdsActive.insert(holder);
        }
    }
    placeCaptions(layout, built);
    // Stacking among siblings: what the user acts on lies above what only shows, so a
    // press anywhere on a transparent label reaches it; otherwise the earlier control
    // lies on top, as in a dialog template. Raised from the bottom up.
    QList<QWidget*> topFirst = stack;
    std::stable_sort(topFirst.begin(), topFirst.end(),
                     [&](QWidget* a, QWidget* b) { return holdsActive.contains(a) && !holdsActive.contains(b); });
    for (auto it = topFirst.crbegin(); it != topFirst.crend(); ++it)
        (*it)->raise();
    // The design period starts a timer when its window is created.
    for (qsizetype i = 0, t = 0; i < qsizetype(layout.size()); ++i) {
        if (layout[i].kind == ControlKind::Timer)
            timers[t++]->setPeriod(layout[i].period);
    }
    return {};
}

} // namespace app
