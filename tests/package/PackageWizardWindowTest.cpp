// PackageWizardWindow in both modes, its dialogs and boxes, and ProgressWindow.
#include "StartRoadTesting.h"

#include "app/Controls.h"
#include "package/PackageCodec.h"
#include "support/HeapMeter.h"

#include <QDir>
#include <QTest>
#include <filesystem>

using namespace startroad_test;
using platform::BoxKind;
using platform::FileDialogRequest;
using testsupport::readFile;

namespace {

// The content of data.mdb in these tests; kept short so that success can be checked by exact
// comparison.
const std::string kDatabase = "the bytes of data.mdb";
// Every failure path of the wizard shows this same text and title, so one pair of constants serves
// every failure test.
const QString kFailure = QStringLiteral("操作失败请重试！\r\n如果仍然失败请联系本人！");
const QString kFailureTitle = QStringLiteral("Mirt Tessel - TaoLinShe");

} // namespace

// init and cleanup give each test its own StartRoad, so directories, server, windows and recorded
// boxes never carry over from one test to the next.
class PackageWizardWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StartRoad> road;
    app::Window* wizard = nullptr;

    void openWizard(int mode)
    {
        // The mode must be set before the window opens, since it chooses the panel as the wizard
        // is created.
        road->state.wizardMode = mode;
        wizard = road->windows->open("PackageWizardWindow");
        QVERIFY(wizard);
        // Clears the record so that later checks see only the windows that the test's own presses
        // open.
        road->opened.clear();
    }
    void pressAndSettle(const char* label)
    {
        // settle lets the queued answers to modal windows, and any closes they request, run before
        // the test checks the results.
        taolin_test::press(*wizard, QString::fromUtf8(label));
        StartRoad::settle();
    }
    // Compares the instance, so a wizard that closed and reopened would not count as the same one
    // staying open.
    bool wizardOpen() const { return road->windows->find("PackageWizardWindow") == wizard; }
    bool dataTmpLeft() const { return std::filesystem::exists(road->runDirectory.path() / "data.tmp"); }

private slots:
    void init() { road = std::make_unique<StartRoad>(); }
    void cleanup() { road.reset(); }

    void modeChoosesThePanel_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<QString>("title");
        // Modes 0 and 94 both give the import panel; only 95 in these rows gives the export panel.
        QTest::newRow("import (0)") << 0 << false << "TaoLinShe - 警告！临时数据库未能找到！";
        QTest::newRow("import (94)") << 94 << false << "TaoLinShe - 警告！临时数据库未能找到！";
        QTest::newRow("export (95)") << 95 << true << "Mirt Tessel TaoLinShe - 数据库导出向导！";
    }
    void modeChoosesThePanel()
    {
        QFETCH(int, mode);
        QFETCH(bool, exporting);
        QFETCH(QString, title);
        openWizard(mode);
        QCOMPARE(wizard->text("Tile"), title);
        QCOMPARE(wizard->control("外形框8")->isVisible(), exporting);
        QCOMPARE(wizard->control("外形框3")->isVisibleTo(wizard), true);
        QCOMPARE(wizard->alphaHistory().first(), 10);
        QCOMPARE(wizard->windowTitle(), QString("Mirt Time Tool"));
        // What the user reaches at the place of the import row's buttons.
        const QPoint browse = wizard->control("透明标签1")->mapTo(wizard, QPoint(10, 10));
        QCOMPARE(wizard->childAt(browse)->objectName(), exporting ? QString("透明标签6") : QString("透明标签1"));
    }

    void closeMarksCloseTheWizard_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::newRow("X") << "透明标签4";
        QTest::newRow("关闭窗口") << "透明标签3";
    }
    void closeMarksCloseTheWizard()
    {
        QFETCH(QString, mark);
        openWizard(0);
        taolin_test::press(*wizard, mark);
        // Closing the wizard opens no other window, not even the progress window.
        QVERIFY(!road->windows->find("PackageWizardWindow"));
        QVERIFY(road->opened.isEmpty());
    }

    // A chosen path lands in "add"; a cancelled dialog empties it.
    void importBrowse()
    {
        openWizard(0);
        // Answers are used one per dialog in order; an empty answer stands for a cancelled dialog.
        road->desktop.dialogAnswers = {"/home/m/data.zip", ""};
        pressAndSettle("透明标签1");
        QCOMPARE(wizard->text("add"), QString("/home/m/data.zip"));
        pressAndSettle("透明标签1");
        QCOMPARE(wizard->text("add"), QString());

        // The first dialog's request is checked; both presses open the same dialog.
        const FileDialogRequest& request = road->desktop.dialogs.first();
        QCOMPARE(request.mode, FileDialogRequest::Mode::Open);
        QCOMPARE(request.title, QString("TaoLinShe - 打开对应的数据包文件！"));
        QCOMPARE(request.filters.size(), 2);
        QCOMPARE(request.filters[0].label, QString("Mirt DataBase zip"));
        QCOMPARE(request.filters[0].pattern, QString("*.zip"));
        QCOMPARE(request.filters[1].label, QString("所有文件"));
        QCOMPARE(request.filters[1].pattern, QString("*.*"));
        QCOMPARE(request.initialFolder, QDir::toNativeSeparators(QDir::rootPath()));
        QVERIFY(!request.confirmOverwrite);
        QCOMPARE(request.owner, wizard);
    }

    // ".zip" goes on every confirmed path; a cancelled dialog changes nothing.
    void exportBrowse()
    {
        openWizard(95);
        // A path that already ends in .zip still gets another .zip, and the cancelled third dialog
        // leaves the field as it was.
        road->desktop.dialogAnswers = {"/home/m/out", "/home/m/out.zip", ""};
        pressAndSettle("透明标签6");
        QCOMPARE(wizard->text("addb"), QString("/home/m/out.zip"));
        pressAndSettle("透明标签6");
        QCOMPARE(wizard->text("addb"), QString("/home/m/out.zip.zip"));
        pressAndSettle("透明标签6");
        QCOMPARE(wizard->text("addb"), QString("/home/m/out.zip.zip"));

        const FileDialogRequest& request = road->desktop.dialogs.first();
        QCOMPARE(request.mode, FileDialogRequest::Mode::Save);
        QCOMPARE(request.title, QString("您想将文件导出的哪里？"));
        QCOMPARE(request.filters.size(), 1);
        QCOMPARE(request.filters[0].label, QString("Mirt DataBase Files *.zip"));
        QCOMPARE(request.filters[0].pattern, QString("*.zip"));
        QVERIFY(request.confirmOverwrite);
        QCOMPARE(request.owner, wizard);
    }

    void importFailures_data()
    {
        QTest::addColumn<QString>("file");        // written into the run directory unless empty
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("dataMdbIsFolder");
        // A good package of exactly 900 bytes; the other-key row enciphers the same database under
        // another key.
        const SizedPackage good = packageOfLength(900);
        QTest::newRow("empty path") << "" << QByteArray() << false;
        QTest::newRow("missing file") << "missing.zip" << QByteArray() << false;
        QTest::newRow("not a package") << "notes.zip" << QByteArray(2000, 'x') << false;
        QTest::newRow("package under another key")
            << "other.zip" << QByteArray::fromStdString(package::encodePackage(good.database, "other key")) << false;
        QTest::newRow("data.mdb cannot be written")
            << "good.zip" << QByteArray::fromStdString(good.package) << true;
    }

    // Nothing is written, the warning box is shown after the progress animation, and the
    // wizard stays as it was.
    void importFailures()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, dataMdbIsFolder);
        // A folder named data.mdb cannot be replaced by a file, so only the write step fails.
        if (dataMdbIsFolder)
            std::filesystem::create_directory(road->dataMdb());
        else
            road->runDirectory.write("data.mdb", kDatabase);
        QString path;
        if (!file.isEmpty()) {
            path = QString::fromStdString((road->runDirectory.path() / file.toStdString()).string());
            // With empty content no file is written, which gives the missing-file row a path that
            // does not exist.
            if (!content.isEmpty())
                road->runDirectory.write(file.toStdString(), content.toStdString());
        }
        openWizard(0);
        wizard->setText("add", path);

        pressAndSettle("透明标签2");

        // The progress window opens even when importing fails; the warning comes once it has run
        // its course.
        QCOMPARE(road->opened, QStringList{"ProgressWindow"});
        QCOMPARE(road->desktop.boxes.size(), 1);
        QCOMPARE(road->desktop.boxes[0].kind, BoxKind::Warning);
        QCOMPARE(road->desktop.boxes[0].text, kFailure);
        QCOMPARE(road->desktop.boxes[0].title, kFailureTitle);
        QVERIFY(wizardOpen());
        QCOMPARE(wizard->text("add"), path);
        // data.mdb is left exactly as it was in both setups, so no partial write is allowed to
        // reach it.
        if (dataMdbIsFolder)
            QVERIFY(std::filesystem::is_directory(road->dataMdb()));
        else
            QCOMPARE(readFile(road->dataMdb()), kDatabase);
    }

    // The package decodes to data.mdb as it was; no data.tmp is left; the wizard stays
    // open for another export, and wizardMode keeps 95.
    void exportSucceeds()
    {
        road->runDirectory.write("data.mdb", kDatabase);
        testsupport::TempDir elsewhere;
        // The target already holds other bytes, which the export must replace completely.
        const auto target = elsewhere.write("published.zip", "an older package");
        openWizard(95);
        wizard->setText("addb", QString::fromStdString(target.string()));

        pressAndSettle("透明标签5");

        QCOMPARE(road->opened, QStringList({"ProgressWindow", "SuccessWindow"}));
        QVERIFY(road->desktop.boxes.isEmpty());
        QCOMPARE(package::decodePackage(readFile(target), kKey), kDatabase);
        QVERIFY(!dataTmpLeft());
        QVERIFY(wizardOpen());
        QCOMPARE(road->state.wizardMode, 95);
        // A single entry in the target folder shows that nothing is left beside the package.
        QCOMPARE(std::distance(std::filesystem::directory_iterator(elsewhere.path()), {}), 1);
    }

    // The database is read, encoded and written a piece at a time: 48 MiB of it take a
    // few MiB of memory, not the three copies of it they once took.
    void exportOfALargeDatabaseInBoundedMemory()
    {
        std::string database;
        // The same rows as in the codec tests, so the data compresses and is not trivial.
        for (int row = 0; database.size() < (48u << 20); ++row)
            database += "member " + std::to_string(row) + "\tdept b\tlevel " + std::to_string(row % 7) + "\r\n";
        road->runDirectory.write("data.mdb", database);
        testsupport::TempDir elsewhere;
        const auto target = elsewhere.path() / "published.zip";
        openWizard(95);
        wizard->setText("addb", QString::fromStdString(target.string()));

        // The meter starts after the database file is written, so only the export's own
        // allocations count.
        testsupport::HeapMeter meter;
        pressAndSettle("透明标签5");
        const int64_t peak = meter.peakGrowth();

        QCOMPARE(road->opened, QStringList({"ProgressWindow", "SuccessWindow"}));
        // 8 << 20 bytes is 8 MiB, against a 48 MiB database.
        QVERIFY2(peak < (8 << 20), std::to_string(peak).c_str());
        QVERIFY(package::decodePackage(readFile(target), kKey) == database);
        QVERIFY(!dataTmpLeft());
    }

    void exportFailures_data()
    {
        QTest::addColumn<bool>("haveDatabase");
        QTest::addColumn<QByteArray>("database");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<bool>("tmpLeft");
        const QByteArray database = QByteArray::fromStdString(kDatabase);
        const QStringList progress = {"ProgressWindow"};
        // tmpLeft means data.tmp stays behind holding a copy of the database; without data.mdb no
        // progress window opens and no data.tmp is made.
        QTest::newRow("empty path") << true << database << "" << progress << true;
        QTest::newRow("missing folder") << true << database << "/nonexistent-folder/x.zip" << progress << true;
        QTest::newRow("empty data.mdb") << true << QByteArray() << "out.zip" << progress << true;
        QTest::newRow("no data.mdb") << false << QByteArray() << "out.zip" << QStringList{} << false;
    }
    void exportFailures()
    {
        QFETCH(bool, haveDatabase);
        QFETCH(QByteArray, database);
        QFETCH(QString, target);
        QFETCH(QStringList, opened);
        QFETCH(bool, tmpLeft);
        if (haveDatabase)
            road->runDirectory.write("data.mdb", database.toStdString());
        openWizard(95);
        wizard->setText("addb", target);

        pressAndSettle("透明标签5");

        QCOMPARE(road->opened, opened);
        QCOMPARE(road->desktop.boxes.size(), 1);
        QCOMPARE(road->desktop.boxes[0].kind, BoxKind::Warning);
        QCOMPARE(road->desktop.boxes[0].text, kFailure);
        QCOMPARE(road->desktop.boxes[0].title, kFailureTitle);
        QCOMPARE(dataTmpLeft(), tmpLeft);
        // The leftover data.tmp must be an exact copy of the database.
        if (tmpLeft)
            QCOMPARE(readFile(road->runDirectory.path() / "data.tmp"), database.toStdString());
        // No package may appear in the run directory, even when the target path is relative.
        QVERIFY(!std::filesystem::exists(road->runDirectory.path() / "out.zip"));
        QVERIFY(wizardOpen());
    }

    // The stored position passes 100 on the 51st tick, at 102, and that tick closes it.
    void progressClosesAfter51Ticks()
    {
        app::Window* progress = road->windows->open("ProgressWindow");
        QVERIFY(progress);
        auto* bar = progress->control<app::ProgressBarControl>("进度条1");
        // 51 ticks at 30 ms each take 1530 ms, about 1.5 s.
        QCOMPARE(progress->timer("时钟1")->period(), 30);
        QCOMPARE(progress->alphaHistory(), QList<int>{230});
        QCOMPARE(road->desktop.beeps, 0);
        QVERIFY(progress->windowFlags() & Qt::WindowStaysOnTopHint);
        for (int tick = 1; tick <= 50; ++tick)
            emit progress->timer("时钟1")->tick();
        // After 50 ticks the position is 100, so it rises by 2 per tick.
        QCOMPARE(bar->position(), 100);
        QVERIFY(!progress->isClosing());
        emit progress->timer("时钟1")->tick();
        QCOMPARE(bar->position(), 102);
        QVERIFY(progress->isClosing());
        // Pressing the mark after the close has been requested leaves the position where it was.
        taolin_test::press(*progress, "透明标签2");
        QCOMPARE(bar->position(), 102);
    }

    // Opened modal with its own timer, it ends the wait by itself.
    void progressRunsOnItsOwnTimer()
    {
        int endPosition = 0;
        // Drops StartRoad's handler, so answerModalWindow does not tick the window and only its
        // own timer drives it.
        QObject::disconnect(road->windows.get(), &app::WindowManager::opened, nullptr, nullptr);
        connect(road->windows.get(), &app::WindowManager::opened, this, [&endPosition](app::Window* window) {
            connect(window, &app::Window::closed, window, [window, &endPosition] {
                endPosition = window->control<app::ProgressBarControl>("进度条1")->position();
            });
        });
        // openModal returns only once the window has closed, and the closed handler has recorded
        // the position by then.
        road->windows->openModal("ProgressWindow");
        QCOMPARE(endPosition, 102);
    }
};

QTEST_MAIN(PackageWizardWindowTest)
#include "PackageWizardWindowTest.moc"
