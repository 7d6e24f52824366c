#pragma once
// What the editor tests share: a run directory whose data.mdb the engine made from the
// demo schema, a fresh process state with that file's password, the scripted desktop,
// and SuccessWindow answered (closed) whenever it opens.
#include "WindowTesting.h"
#include "db/SignInRunDirectory.h"

#include "app/ProcessState.h"
#include "app/SuccessWindow.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace editortest {

// The records of a CSV as taolin-db writes it (CRLF between records, quoted texts may
// hold line breaks), header left out.
inline QStringList csvRecords(const std::string& csv)
{
    QStringList records;
    QString current;
    bool quoted = false;
    const QString text = QString::fromStdString(csv);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && text.mid(i, 2) == QLatin1String("\r\n")) {
            records << current;
            current.clear();
            ++i;
            continue;
        }
        current += text[i];
    }
    if (!current.isEmpty())
        records << current;
    return records.mid(1);
}

class EditorTestBase : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<signintest::SignInRunDirectory> database;
    app::ProcessState state;
    std::unique_ptr<taolin_test::ScriptedDesktop> desktop;
    std::unique_ptr<app::WindowManager> windows;
    int openedSuccessWindows = 0;

    virtual void defineWindows() = 0;

    // MirtUser rows as CSV lines (SignInRunDirectory::kHeader); the sheets stay empty.
    void prepare(const std::string& members = "\"admin\",\"admin123\",\"社长\",\"陈林\",\"com\",\"全部\",12\n")
    {
        database = std::make_unique<signintest::SignInRunDirectory>();
        if (!database->create(members))
            QFAIL(qPrintable("the engine did not make data.mdb: " + QString::fromStdString(database->why())));
        state = app::ProcessState{};
        state.runDirectory = database->runDirectory();
        state.settings.databasePassword = signintest::SignInRunDirectory::kPassword;
        state.currentMember.permission = QStringLiteral("成员");
        desktop = std::make_unique<taolin_test::ScriptedDesktop>();
        windows = std::make_unique<app::WindowManager>(state);
        windows->define<app::SuccessWindow>();
        defineWindows();
        openedSuccessWindows = 0;
        connect(windows.get(), &app::WindowManager::opened, this, [this](app::Window* window) {
            if (window->name() != QLatin1String("SuccessWindow"))
                return;
            ++openedSuccessWindows;
            QTimer::singleShot(0, window, [window] { taolin_test::press(*window, QStringLiteral("透明标签1")); });
        });
    }

    void tearDown()
    {
        windows.reset();
        desktop.reset();
        database.reset();
    }

    // Opens a window by name; it must open.
    app::Window* open(const QString& name)
    {
        app::Window* window = windows->open(name);
        if (!window)
            qFatal("window %s did not open", qPrintable(name));
        return window;
    }

    static void click(app::Window& window, const char* button)
    {
        window.control<QPushButton>(QString::fromUtf8(button))->click();
    }

    bool importSheet(const std::string& table, const std::string& csv)
    {
        const bool imported = database->importRows(table, csv);
        if (!imported)
            qWarning("import refused: %s", database->why().c_str());
        return imported;
    }

    QStringList dataRows(const std::string& table) const { return csvRecords(database->exportedByEngine(table)); }

    QString databaseFile() const { return QString::fromStdString(database->databasePath().string()); }

    QByteArray fileBytes() const
    {
        QFile file(databaseFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Replaces data.mdb by content; an empty content leaves no data.mdb.
    void replaceDatabase(const QByteArray& content)
    {
        QFile::remove(databaseFile());
        if (content.isEmpty())
            return;
        QFile file(databaseFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QStringList directoryListing() const { return QDir(database->runDirectory()).entryList(QDir::Files); }

    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto& box : desktop->boxes)
            texts << box.text;
        return texts;
    }
};

} // namespace editortest
