// The splash screen and the update check against a real HTTPS server on the
// loopback address, with certificates made by openssl for each run and an
// installer signed by osslsigncode.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <functional>

#include "HttpsTestServer.h"
#include "splash/Splash.h"
#include "updates/InstallerCheck.h"
#include "updates/UpdateQuery.h"
#include "updates/UpdateWindow.h"

using namespace brovik;

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << program << args << p.readAll();
        return false;
    }
    return true;
}

// A self-signed certificate with its key, as PEM files in dir.
bool makeCertificate(const QString& dir, const QString& name, const QString& subject, const QString& altName) {
    QStringList args{"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", subject,
                     "-keyout", dir + "/" + name + ".key", "-out", dir + "/" + name + ".pem"};
    if (!altName.isEmpty()) args << "-addext" << "subjectAltName=" + altName;
    return run("openssl", args);
}

// The smallest Windows program image that Authenticode tools accept: the DOS
// and PE headers and one code section of textSize bytes.
QByteArray minimalProgram(int textSize) {
    QByteArray pe(0x200 + textSize, '\0');
    char* d = pe.data();
    auto u16 = [d](int at, quint16 v) { qToLittleEndian(v, d + at); };
    auto u32 = [d](int at, quint32 v) { qToLittleEndian(v, d + at); };
    d[0] = 'M';
    d[1] = 'Z';
    u32(0x3c, 0x40);
    memcpy(d + 0x40, "PE\0\0", 4);
    const int coff = 0x44;
    u16(coff, 0x14c);        // i386
    u16(coff + 2, 1);        // one section
    u16(coff + 16, 0xE0);    // optional header size
    u16(coff + 18, 0x0102);  // executable, 32-bit
    const int opt = coff + 20;
    u16(opt, 0x10b);
    d[opt + 2] = 14;
    u32(opt + 4, textSize);
    u32(opt + 16, 0x1000);  // entry point
    u32(opt + 20, 0x1000);
    u32(opt + 28, 0x400000);
    u32(opt + 32, 0x1000);
    u32(opt + 36, 0x200);
    u16(opt + 40, 6);
    u16(opt + 48, 6);
    u32(opt + 56, 0x1000 + ((textSize + 0xFFF) & ~0xFFF));
    u32(opt + 60, 0x200);
    u16(opt + 68, 3);
    u16(opt + 70, 0x8140);
    u32(opt + 72, 0x100000);
    u32(opt + 76, 0x1000);
    u32(opt + 80, 0x100000);
    u32(opt + 84, 0x1000);
    u32(opt + 92, 16);
    const int section = opt + 0xE0;
    memcpy(d + section, ".text", 5);
    u32(section + 8, textSize);
    u32(section + 12, 0x1000);
    u32(section + 16, textSize);
    u32(section + 20, 0x200);
    u32(section + 36, 0x60000020);
    d[0x200] = '\xc3';  // ret
    for (int i = 1; i < textSize; ++i) d[0x200 + i] = static_cast<char>(i * 7);
    return pe;
}

// Answers every message box that opens and remembers its text.
class MessageBoxCatcher {
public:
    MessageBoxCatcher() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->windowTitle() + ": " + box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start(20);
    }
    QStringList texts;

private:
    QTimer timer_;
};

// Acts on each offer window that is shown: action gets the window and is
// called every 20 ms until it returns true.
class OfferDriver {
public:
    explicit OfferDriver(std::function<bool(updateWindow*)> action) : action_(std::move(action)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* offer = qobject_cast<updateWindow*>(w);
                if (!offer || !offer->isVisible() || done_.contains(offer)) continue;
                seen = offer->url();
                if (action_(offer)) done_ << offer;
            }
        });
        timer_.start(20);
    }
    QString seen;

private:
    std::function<bool(updateWindow*)> action_;
    QList<QPointer<updateWindow>> done_;
    QTimer timer_;
};

QPushButton* button(QWidget* window, const QString& text) {
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace

class SplashTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void queryStringAndFailedQueries();
    void noOfferRunsElevenStepsWithPauses();
    void noOfferCases_data();
    void noOfferCases();
    void offerWindowAndFirstUrl();
    void verifiedDownloadStartsTheInstaller();
    void rejectedInstallers_data();
    void rejectedInstallers();
    void cancelAbandonsRunningDownload();
    void downloadBrokenOff();

private:
    UpdateSettings settings(const QString& servicePath) const;

    QTemporaryDir work_;
    QString tempDir_;
    QString signedProgram_;
    QString otherSignedProgram_;
    QString unsignedProgram_;
    std::unique_ptr<HttpsTestServer> server_;
};

void SplashTest::initTestCase() {
    QVERIFY(work_.isValid());
    const QString dir = work_.path();
    QVERIFY(makeCertificate(dir, "tls", "/CN=127.0.0.1", "IP:127.0.0.1"));
    QVERIFY(makeCertificate(dir, "maker", "/CN=Brovik Test Maker", {}));
    QVERIFY(makeCertificate(dir, "other", "/CN=Brovik Test Maker", {}));

    // The test's server certificate is trusted like a public one.
    const auto tls = QSslCertificate::fromPath(dir + "/tls.pem");
    QCOMPARE(tls.size(), 1);
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificate(tls.first());
    QSslConfiguration::setDefaultConfiguration(conf);
    const QSslKey key(readFile(dir + "/tls.key"), QSsl::Rsa);
    QVERIFY(!key.isNull());
    server_ = std::make_unique<HttpsTestServer>(tls.first(), key);

    unsignedProgram_ = dir + "/plain.exe";
    QVERIFY(writeFile(unsignedProgram_, minimalProgram(96 * 1024)));
    signedProgram_ = dir + "/signed.exe";
    otherSignedProgram_ = dir + "/other.exe";
    for (const auto& [signer, out] : {std::pair{QString("maker"), signedProgram_}, {QString("other"), otherSignedProgram_}})
        QVERIFY(run("osslsigncode", {"sign", "-certs", dir + "/" + signer + ".pem", "-key", dir + "/" + signer + ".key",
                                     "-n", "Brovik", "-in", unsignedProgram_, "-out", out}));

    // Downloads go below a temporary folder of the test's own; the splash
    // image is the test's own drawing.
    tempDir_ = dir + "/tmp";
    QVERIFY(QDir().mkpath(tempDir_));
    qputenv("TMPDIR", tempDir_.toLocal8Bit());
    QImage image(600, 375, QImage::Format_RGB32);
    image.fill(QColor("#203040"));
    QVERIFY(image.save(dir + "/splash.png"));
    QDir::setCurrent(dir);
}

void SplashTest::cleanupTestCase() { server_.reset(); }

void SplashTest::init() { QFile::remove(tempDir_ + "/Brovik/setup.exe"); }

UpdateSettings SplashTest::settings(const QString& servicePath) const {
    UpdateSettings s;
    s.serviceAddress = server_->url(servicePath);
    s.productId = "BRV 7";
    s.key = "k&y=1";
    s.signerCertificate = work_.path() + "/maker.pem";
    s.queryTimeoutMs = 1500;
    return s;
}

void SplashTest::queryStringAndFailedQueries() {
    const QByteArray offer = R"({"url":"https://x.example/setup.exe"})";
    server_->setRoute("/q/ok", {200, offer});
    server_->setRoute("/q/error", {500, offer});
    server_->setRoute("/q/silent", {200, {}, HttpsTestServer::Mode::Silent});

    QCOMPARE(checkUpdate("19.0631", settings("/q/ok")), offer);
    QCOMPARE(server_->requests().last(),
             QString("/q/ok?productId=BRV+7&platform=windows&channel=beta&version=19.0631&key=k%26y%3D1"));

    QVERIFY(checkUpdate("19.0631", settings("/q/error")).isEmpty());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(checkUpdate("19.0631", settings("/q/silent")).isEmpty());
    QVERIFY2(clock.elapsed() < 5000, "the query must give up after its time limit");

    UpdateSettings refused = settings("/q/ok");
    refused.serviceAddress = "https://127.0.0.1:1/q";
    QVERIFY(checkUpdate("19.0631", refused).isEmpty());
    UpdateSettings plain = settings("/q/ok");
    plain.serviceAddress.replace("https:", "http:");
    const int before = server_->requests().size();
    QVERIFY(checkUpdate("19.0631", plain).isEmpty());
    QCOMPARE(server_->requests().size(), before);  // plain http is never sent
}

void SplashTest::noOfferRunsElevenStepsWithPauses() {
    server_->setRoute("/steps", {200, R"({"version":"20.0"})"});
    Splash splash("19.0631", settings("/steps"));
    QVERIFY(splash.updateFolderUsable());
    QList<int> percents;
    QList<qint64> times;
    QList<int> widths;
    QImage last;
    bool offered = false;
    QObject::connect(&splash, &Splash::offerShown, [&] { offered = true; });
    QElapsedTimer clock;
    clock.start();
    QTimer hook;  // the screen exists only while runSplashScreen runs
    QObject::connect(&hook, &QTimer::timeout, [&] {
        SplashScreen* screen = splash.screen();
        if (!screen) return;
        hook.stop();
        QCOMPARE(screen->size(), QSize(600, 375));
        QVERIFY(screen->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(screen->windowFlags() & Qt::WindowStaysOnTopHint);
        QObject::connect(screen, &SplashScreen::stepShown, [&, screen](int percent) {
            percents << percent;
            times << clock.elapsed();
            widths << screen->barWidth();
            if (percent == 100) last = screen->grab().toImage();
        });
    });
    hook.start(0);
    splash.runSplashScreen();

    QVERIFY(!offered);
    QVERIFY(!splash.update);
    QCOMPARE(server_->count("/steps"), 1);
    // The first step is shown before the hook could connect; the other ten follow.
    QCOMPARE(percents, (QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    QCOMPARE(widths.last(), 410);
    for (int i = 1; i < times.size(); ++i) {
        const qint64 pause = times[i] - times[i - 1];
        QVERIFY2(pause >= 31 && pause <= 530 + 150, qPrintable(QString::number(pause)));
    }
    // The bar lies on the image at x = 96, y = 243, 7 pixels high and 410 long.
    const QColor bar("#97a1f0");
    QCOMPARE(last.pixelColor(96, 243), bar);
    QCOMPARE(last.pixelColor(96 + 409, 243 + 6), bar);
    QVERIFY(last.pixelColor(96 + 410, 246) != bar);
    QVERIFY(last.pixelColor(95, 246) != bar);
    QVERIFY(last.pixelColor(200, 243 + 7) != bar);
    QVERIFY(last.pixelColor(200, 242) != bar);
}

void SplashTest::noOfferCases_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("mode");
    QTest::newRow("no url member") << "/n/a" << 200 << QByteArray(R"({"version":"20.0"})") << 0;
    QTest::newRow("error status") << "/n/b" << 404 << QByteArray(R"({"url":"https://x.example/s.exe"})") << 0;
    QTest::newRow("no answer") << "/n/c" << 200 << QByteArray() << int(HttpsTestServer::Mode::Silent);
    QTest::newRow("not json") << "/n/d" << 200 << QByteArray("url\":\"https://x.example/s.exe\"") << 0;
    QTest::newRow("plain http url") << "/n/e" << 200 << QByteArray(R"({"url":"http://x.example/s.exe"})") << 0;
    QTest::newRow("not configured") << "" << 0 << QByteArray() << 0;
}

void SplashTest::noOfferCases() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, mode);
    UpdateSettings s = settings(path);
    if (path.isEmpty())
        s.serviceAddress.clear();
    else
        server_->setRoute(path, {status, body, HttpsTestServer::Mode(mode)});
    Splash splash("19.0631", s);
    splash.setPauseSource([] { return 1; });
    int steps = 0;
    bool offered = false;
    QObject::connect(&splash, &Splash::offerShown, [&] { offered = true; });
    QTimer hook;
    QObject::connect(&hook, &QTimer::timeout, [&] {
        if (!splash.screen()) return;
        hook.stop();
        QObject::connect(splash.screen(), &SplashScreen::stepShown, [&] { ++steps; });
    });
    hook.start(0);
    splash.runSplashScreen();
    QVERIFY(!offered);
    QVERIFY(!splash.update);
    QVERIFY(splash.checkHasEnded());
    QCOMPARE(steps, 10);  // plus the first, shown before the hook connected
    if (!path.isEmpty()) QCOMPARE(server_->count(path), 1);
}

void SplashTest::offerWindowAndFirstUrl() {
    server_->setRoute("/offer", {200, ("{\"url\":\"" + server_->url("/first.exe") + "\",\"url\":\"" +
                                       server_->url("/second.exe") + "\"}").toUtf8()});
    server_->setRoute("/first.exe", {200, readFile(signedProgram_)});
    Splash splash("19.0631", settings("/offer"));
    splash.setPauseSource([] { return 1; });
    OfferDriver driver([](updateWindow* w) {
        [w] {
            QCOMPARE(w->windowTitle(), QString("Brovik update"));
            QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
            QStringList texts;
            for (auto* l : w->findChildren<QLabel*>()) texts << l->text();
            texts.sort();
            QCOMPARE(texts, (QStringList{"A new update is available.", "Do you want to download the update?"}));
            auto* bar = w->findChild<QProgressBar*>();
            QVERIFY(bar);
            QCOMPARE(bar->value(), 0);
            QCOMPARE(bar->orientation(), Qt::Horizontal);
            QVERIFY(button(w, "Update"));
            QVERIFY(button(w, "Cancel"));
        }();
        if (QPushButton* cancel = button(w, "Cancel")) cancel->click();
        return true;
    });
    splash.runSplashScreen();
    QCOMPARE(driver.seen, server_->url("/first.exe"));
    QVERIFY(!splash.update);
    QCOMPARE(server_->count("/first.exe"), 0);
    QCOMPARE(server_->count("/second.exe"), 0);
    QVERIFY(!QFile::exists(splash.installerPath()));
}

void SplashTest::verifiedDownloadStartsTheInstaller() {
    const QByteArray program = readFile(signedProgram_);
    server_->setRoute("/v", {200, ("{\"url\":\"" + server_->url("/v/setup.exe") + "\"}").toUtf8()});
    server_->setRoute("/v/setup.exe", {200, program});
    MessageBoxCatcher boxes;
    int barMaximum = -1, barValue = -1;
    OfferDriver driver([&](updateWindow* w) {
        QPushButton* update = button(w, "Update");
        update->click();
        update->click();
        w->loadUpdate();
        auto* bar = w->findChild<QProgressBar*>();
        QObject::connect(bar, &QProgressBar::valueChanged, [&, bar](int v) {
            barValue = v;
            barMaximum = bar->maximum();
        });
        return true;
    });
    QStringList started;
    const bool ends = runUpdateAtStartUp("19.0631", settings("/v"), [&](const QString& path) {
        started << path;
        return true;
    });
    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(ends);
    QCOMPARE(server_->count("/v/setup.exe"), 1);
    const QString installer = tempDir_ + "/Brovik/setup.exe";
    QCOMPARE(started, QStringList{installer});
    QCOMPARE(readFile(installer), program);
    QCOMPARE(barMaximum, program.size());
    QCOMPARE(barValue, program.size());

    // A failed start of the installer is told, and start-up goes on.
    const bool endsAfterFailedStart =
        runUpdateAtStartUp("19.0631", settings("/v"), [](const QString&) { return false; });
    QVERIFY(!endsAfterFailedStart);
    QCOMPARE(boxes.texts, QStringList{"Error: The update could not be started."});
}

void SplashTest::rejectedInstallers_data() {
    QTest::addColumn<QString>("variant");
    for (const char* v : {"tampered", "unsigned", "other signer", "no maker configured", "leaf hash mismatch"})
        QTest::newRow(v) << QString(v);
}

void SplashTest::rejectedInstallers() {
    QFETCH(QString, variant);
    QByteArray program = readFile(variant == "unsigned" ? unsignedProgram_
                                  : variant == "other signer" ? otherSignedProgram_
                                                              : signedProgram_);
    if (variant == "tampered") program[0x300] = static_cast<char>(program[0x300] ^ 1);
    UpdateSettings s = settings("/r");
    if (variant == "no maker configured") s.signerCertificate.clear();
    if (variant == "leaf hash mismatch") s.signerCertificateSha256 = QString(64, QChar('a'));
    server_->setRoute("/r", {200, ("{\"url\":\"" + server_->url("/r/setup.exe") + "\"}").toUtf8()});
    server_->setRoute("/r/setup.exe", {200, program});

    MessageBoxCatcher boxes;
    OfferDriver driver([](updateWindow* w) {
        button(w, "Update")->click();
        return true;
    });
    Splash splash("19.0631", s);
    splash.setPauseSource([] { return 1; });
    splash.runSplashScreen();
    QVERIFY(!splash.update);
    QVERIFY(!QFile::exists(splash.installerPath()));
    QCOMPARE(boxes.texts,
             QStringList{"Error: The downloaded update failed its signature check and was deleted."});

    // The same file with the right settings passes, so the rejection above
    // is the check's own.
    if (variant == "no maker configured" || variant == "leaf hash mismatch") {
        QVERIFY(writeFile(tempDir_ + "/check.exe", program));
        QString reason;
        QVERIFY2(verifyInstaller(tempDir_ + "/check.exe", settings("/r"), &reason), qPrintable(reason));
    }
}

void SplashTest::cancelAbandonsRunningDownload() {
    server_->setRoute("/c", {200, ("{\"url\":\"" + server_->url("/c/setup.exe") + "\"}").toUtf8()});
    server_->setRoute("/c/setup.exe", {200, readFile(signedProgram_), HttpsTestServer::Mode::StallHalfway});
    MessageBoxCatcher boxes;
    bool clickedUpdate = false;
    bool sawPartialFile = false;
    OfferDriver driver([&](updateWindow* w) {
        if (!clickedUpdate) {
            button(w, "Update")->click();
            clickedUpdate = true;
            return false;
        }
        auto* bar = w->findChild<QProgressBar*>();
        if (bar->value() == 0) return false;  // wait for the first half
        sawPartialFile = QFileInfo(tempDir_ + "/Brovik/setup.exe").size() > 0;
        button(w, "Cancel")->click();
        return true;
    });
    Splash splash("19.0631", settings("/c"));
    splash.setPauseSource([] { return 1; });
    splash.runSplashScreen();
    QVERIFY(sawPartialFile);
    QVERIFY(!splash.update);
    QVERIFY(!QFile::exists(splash.installerPath()));
    QVERIFY(boxes.texts.isEmpty());
}

void SplashTest::downloadBrokenOff() {
    server_->setRoute("/b", {200, ("{\"url\":\"" + server_->url("/b/setup.exe") + "\"}").toUtf8()});
    server_->setRoute("/b/setup.exe", {200, readFile(signedProgram_), HttpsTestServer::Mode::DropHalfway});
    MessageBoxCatcher boxes;
    OfferDriver driver([](updateWindow* w) {
        button(w, "Update")->click();
        return true;
    });
    Splash splash("19.0631", settings("/b"));
    splash.setPauseSource([] { return 1; });
    splash.runSplashScreen();
    QVERIFY(!splash.update);
    QVERIFY(!QFile::exists(splash.installerPath()));
    QCOMPARE(boxes.texts, QStringList{"Error: The download of the update failed."});
}

QTEST_MAIN(SplashTest)
#include "SplashTest.moc"
