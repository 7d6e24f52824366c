// The start-up fetch against a real web server on loopback, and the road back to it
// through an import in the wizard.
#include "StartRoadTesting.h"

#include "package/PackageCodec.h"

#include "support/Certificates.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

using namespace startroad_test;
using testsupport::readFile;

Q_DECLARE_METATYPE(testsupport::ServerCertificate)

namespace {

const std::string kOldDatabase = "the database of the last run";

} // namespace

class StartupFetchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StartRoad> road;

    bool isOpen(const char* name) const { return road->windows->find(QString::fromUtf8(name)) != nullptr; }

private slots:
    void init()
    {
        road = std::make_unique<StartRoad>();
        QVERIFY2(road->http->running(), road->http->error().c_str());
    }
    void cleanup() { road.reset(); }

    void bodyDecidesTheRoad_data()
    {
        QTest::addColumn<bool>("served");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("database");  // empty: no usable package

        const SizedPackage at500 = packageOfLength(500);
        const SizedPackage at501 = packageOfLength(501);
        const SizedPackage large = packageOfLength(4000);
        std::string damaged = large.package;
        damaged.back() = static_cast<char>(damaged.back() ^ 0x01);
        const std::string errorPage = "<html><body><h1>404 Not Found</h1>" + std::string(600, ' ') + "</body></html>";
        const auto bytes = [](const std::string& s) { return QByteArray::fromStdString(s); };

        QTest::newRow("package of 500 bytes") << true << bytes(at500.package) << QByteArray();
        QTest::newRow("package of 501 bytes") << true << bytes(at501.package) << bytes(at501.database);
        const std::string threeMiB = randomBytes(3 << 20, 3);
        QTest::newRow("package of 3 MiB, decoded as it arrives")
            << true << bytes(package::encodePackage(threeMiB, kKey)) << bytes(threeMiB);
        QTest::newRow("error page over 500 bytes") << true << bytes(errorPage) << QByteArray();
        QTest::newRow("damaged package") << true << bytes(damaged) << QByteArray();
        QTest::newRow("package under another key")
            << true << bytes(package::encodePackage(large.database, "another key")) << QByteArray();
        QTest::newRow("nothing at the path") << false << QByteArray() << QByteArray();
    }

    // Only a package that decodes replaces data.mdb; anything else leaves it whole and
    // opens the wizard in import mode. The splash goes either way.
    void bodyDecidesTheRoad()
    {
        QFETCH(bool, served);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, database);
        road->runDirectory.write("data.mdb", kOldDatabase);
        if (served)
            road->serve(body.toStdString());

        road->fetch();

        const bool usable = !database.isEmpty();
        QCOMPARE(isOpen("LoginWindow"), usable);
        QCOMPARE(isOpen("PackageWizardWindow"), !usable);
        QVERIFY(!isOpen("SplashWindow"));
        QCOMPARE(readFile(road->dataMdb()), usable ? database.toStdString() : kOldDatabase);
        QCOMPARE(std::distance(std::filesystem::directory_iterator(road->runDirectory.path()), {}), 1);
        QVERIFY(road->desktop.boxes.isEmpty());
        QCOMPARE(road->http->log(), std::vector<std::string>{"GET /res/public/winapp/data.zip HTTP/1.0"});
        if (!usable)
            QVERIFY(road->windows->find("PackageWizardWindow")->control("外形框8")->isHidden());
    }

    // A body larger than the size cap of client.ini is no package, however good.
    void bodyBeyondTheCapIsNoPackage()
    {
        road->state.settings.maxBodySize = 4096;
        road->runDirectory.write("data.mdb", kOldDatabase);
        road->serve(packageOfLength(4097).package);

        road->fetch();

        QVERIFY(isOpen("PackageWizardWindow"));
        QVERIFY(!isOpen("SplashWindow"));
        QCOMPARE(readFile(road->dataMdb()), kOldDatabase);
        QCOMPARE(std::distance(std::filesystem::directory_iterator(road->runDirectory.path()), {}), 1);
    }

    // [package] scheme=https: the package comes over TLS from a server whose certificate
    // checks against client.ini's caFile (relative to the run directory); from one whose
    // certificate does not, nothing comes and the wizard opens.
    void packageOverHttps_data()
    {
        QTest::addColumn<testsupport::ServerCertificate>("certificate");
        QTest::newRow("good") << testsupport::ServerCertificate::Good;
        QTest::newRow("expired") << testsupport::ServerCertificate::Expired;
        QTest::newRow("wrong name") << testsupport::ServerCertificate::WrongName;
        QTest::newRow("other authority") << testsupport::ServerCertificate::OtherAuthority;
    }

    void packageOverHttps()
    {
        QFETCH(testsupport::ServerCertificate, certificate);
        QVERIFY(testsupport::testCertificates().made());
        const SizedPackage sized = packageOfLength(4000);
        road->serve(sized.package);
        testsupport::NginxServer https(road->webRoot.path(), certificate);
        QVERIFY2(https.running(), https.error().c_str());
        std::filesystem::copy_file(testsupport::testCertificates().caFile(), road->runDirectory.path() / "org-ca.pem");
        road->state.settings.packageHost = https.host();
        road->state.settings.packageHttps = true;
        road->state.settings.caFile = "org-ca.pem";

        road->fetch();

        const bool good = certificate == testsupport::ServerCertificate::Good;
        QCOMPARE(isOpen("LoginWindow"), good);
        QCOMPARE(isOpen("PackageWizardWindow"), !good);
        QCOMPARE(readFile(road->dataMdb()), good ? sized.database : std::string());
        QCOMPARE(https.log().size(), good ? size_t{1} : size_t{0});
    }

    void serverDownOpensTheWizard()
    {
        road->http.reset();
        road->fetch();
        QVERIFY(isOpen("PackageWizardWindow"));
        QVERIFY(!isOpen("SplashWindow"));
        QVERIFY(!std::filesystem::exists(road->dataMdb()));
    }

    // A web server that hangs, stalls or never ends: the fetch gives up within its bound
    // (shortened here to 2 s without data, 3 s in all) and opens the wizard.
    void badServerOpensTheWizardInTime_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::newRow("accepts and never answers") << "hang";
        QTest::newRow("stalls halfway") << "stall-halfway";
        QTest::newRow("never ends") << "endless";
    }

    void badServerOpensTheWizardInTime()
    {
        QFETCH(QString, behaviour);
        testsupport::BadServer bad(behaviour.toStdString());
        QVERIFY2(bad.running(), bad.error().c_str());
        road->state.settings.packageHost = bad.host();
        road->state.settings.network.stallSeconds = 2;
        road->state.settings.network.fetchSeconds = 3;
        road->runDirectory.write("data.mdb", kOldDatabase);

        QElapsedTimer clock;
        clock.start();
        road->fetch();

        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed()) + " ms"));
        QVERIFY(isOpen("PackageWizardWindow"));
        QVERIFY(!isOpen("SplashWindow"));
        QCOMPARE(readFile(road->dataMdb()), kOldDatabase);
        QCOMPARE(std::distance(std::filesystem::directory_iterator(road->runDirectory.path()), {}), 1);
    }

    // A second copy shows the notice and its splash goes before the timer can tick: the
    // server never hears from it, and data.mdb stays as it was.
    void secondCopyNeverFetches()
    {
        road->runDirectory.write("data.mdb", kOldDatabase);
        road->serve(packageOfLength(2000).package);
        const taolin_test::ScriptedProcessList running({"taolin", "bash", "taolin"}, "taolin");

        const QPointer<app::Window> splash = road->windows->open("SplashWindow");

        QVERIFY(isOpen("ShutdownNoticeWindow"));
        QTRY_VERIFY(splash.isNull());
        QCOMPARE(road->windows->windows().size(), 1);
        QVERIFY(road->http->log().empty());
        QCOMPARE(readFile(road->dataMdb()), kOldDatabase);
        QCOMPARE(road->state.wizardMode, 0);
        QCOMPARE(road->state.clientVersionTag, QString("true"));
    }

    // Esc in the splash before its first tick closes the last window, which ends the
    // program; no request goes out.
    void escBeforeTheFirstTickEndsTheProgram()
    {
        road->serve(packageOfLength(2000).package);
        QSignalSpy ended(road->windows.get(), &app::WindowManager::lastWindowClosed);

        const QPointer<app::Window> splash = road->windows->open("SplashWindow");
        QCOMPARE(splash->timer("时钟1")->period(), 1000);
        QTest::keyClick(splash.data(), Qt::Key_Escape);

        QTRY_COMPARE(ended.count(), 1);
        QVERIFY(road->windows->windows().isEmpty());
        QVERIFY(road->http->log().empty());
        QVERIFY(!std::filesystem::exists(road->dataMdb()));
    }

    // data.mdb cannot be replaced (here it is a folder): the wizard opens, the splash
    // stays with its timer stopped.
    void failedWriteKeepsTheSplash()
    {
        road->serve(packageOfLength(2000).package);
        std::filesystem::create_directory(road->dataMdb());

        const QPointer<app::Window> splash = road->fetch();

        QVERIFY(splash && road->windows->find("SplashWindow") == splash);
        QCOMPARE(splash->timer("时钟1")->period(), 0);
        QVERIFY(isOpen("PackageWizardWindow"));
        QVERIFY(!isOpen("LoginWindow"));
        QVERIFY(std::filesystem::is_directory(road->dataMdb()));
    }

    // After a fetch without package, a good import opens a new splash whose own fetch
    // replaces the imported data.mdb once the server has a package.
    void importStartsOverWithANewFetch()
    {
        road->fetch();
        app::Window* wizard = road->windows->find("PackageWizardWindow");
        QVERIFY(wizard);

        const SizedPackage imported = packageOfLength(1000);
        const auto file = road->runDirectory.write("downloaded.zip", imported.package);
        wizard->setText("add", QString::fromStdString(file.string()));
        road->opened.clear();
        taolin_test::press(*wizard, "透明标签2");
        StartRoad::settle();

        QCOMPARE(road->opened, QStringList({"ProgressWindow", "SuccessWindow", "SplashWindow"}));
        QCOMPARE(readFile(road->dataMdb()), imported.database);
        QVERIFY(!isOpen("PackageWizardWindow"));
        app::Window* splash = road->windows->find("SplashWindow");
        QVERIFY(splash);
        QCOMPARE(splash->timer("时钟1")->period(), 1000);
        QCOMPARE(road->state.wizardMode, 0);

        const SizedPackage served = packageOfLength(3000);
        road->serve(served.package);
        emit splash->timer("时钟1")->tick();
        StartRoad::settle();
        QVERIFY(isOpen("LoginWindow"));
        QCOMPARE(readFile(road->dataMdb()), served.database);
    }

    // After a failed write the old splash is still open: a good import only brings it
    // to the front, and no second fetch runs.
    void importAfterFailedWriteOnlyRaisesTheSplash()
    {
        road->serve(packageOfLength(2000).package);
        std::filesystem::create_directory(road->dataMdb());
        const QPointer<app::Window> splash = road->fetch();
        std::filesystem::remove(road->dataMdb());

        app::Window* wizard = road->windows->find("PackageWizardWindow");
        const SizedPackage imported = packageOfLength(1000);
        wizard->setText("add", QString::fromStdString(road->runDirectory.write("p.zip", imported.package).string()));
        road->opened.clear();
        taolin_test::press(*wizard, "透明标签2");
        StartRoad::settle();

        QCOMPARE(road->opened, QStringList({"ProgressWindow", "SuccessWindow"}));
        QVERIFY(splash && road->windows->find("SplashWindow") == splash);
        QCOMPARE(splash->timer("时钟1")->period(), 0);
        QCOMPARE(readFile(road->dataMdb()), imported.database);
        QCOMPARE(road->http->log().size(), size_t(1));
    }
};

QTEST_MAIN(StartupFetchTest)
#include "StartupFetchTest.moc"
