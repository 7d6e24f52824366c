#include "app/WindowBuilder.h"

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
    if (row.password)
        box->setEchoMode(QLineEdit::Password);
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
    case ControlKind::Label: {
        auto* label = makeLabel(new QLabel(parent), row);
        label->setAutoFillBackground(true);
        return label;
    }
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

void applyFont(QWidget* widget, const ControlRow& row)
{
    if (!*row.font && row.fontSize == 0 && !row.bold)
        return;
    QFont font = widget->font();
    if (*row.font)
        font.setFamilies({QString::fromUtf8(row.font)});
    if (row.fontSize > 0)
        font.setPointSize(row.fontSize);
    font.setBold(row.bold);
    widget->setFont(font);
}

} // namespace

QString buildControls(QWidget& window, std::span<const ControlRow> layout)
{
    if (QString problem = checkTable(layout); !problem.isEmpty())
        return problem;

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
        applyFont(widget, row);
        if (row.hidden)
            widget->hide();
        built.insert(name, widget);
        stack << widget;
        if (isActive(row.kind)) {
            for (QWidget* holder = widget; holder != &window; holder = holder->parentWidget())
                holdsActive.insert(holder);
        }
    }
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
