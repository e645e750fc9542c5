// SPDX-License-Identifier: GPL-3.0-or-later
// The splash screen and the update check against a real HTTPS server on the
// loopback address, with certificates made by openssl for each run and an
// installer signed by osslsigncode.

#include <QApplication>
#include <gtest/gtest.h>
#include <QDir>
#include <QCryptographicHash>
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
#include <QTimer>
#include <QtEndian>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "HttpsTestServer.h"
#include "splash/Splash.h"
#include "updates/InstallerCheck.h"
#include "updates/UpdateQuery.h"
#include "updates/UpdateWindow.h"

using namespace brovik;

namespace {

// Runs the start-up update check end to end and looks at what the user, the disk and the server's
// log show afterwards. The suite makes its certificates, programs and server once; a test then
// sets routes, builds settings that point at them, and runs the splash or calls the check directly
// on the main thread. While the splash runs, timers stand in for the user: OfferDriver presses
// buttons in the offer window and MessageBoxCatcher closes error boxes. Routes and the request log
// last for the whole suite, so tests use paths of their own to keep counts apart.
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
    // waitForFinished also returns false when the program could not be started, so a missing tool
    // fails here like a bad exit code or a run over 60 seconds.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ": " << p.readAll().toStdString();
        return false;
    }
    return true;
}

// A self-signed certificate with its key, as PEM files in dir.
bool makeCertificate(const QString& dir, const QString& name, const QString& subject, const QString& altName) {
    // -nodes leaves the key unencrypted, so that QSslKey and osslsigncode can read it with no
    // passphrase.
    QStringList args{"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", subject,
                     "-keyout", dir + "/" + name + ".key", "-out", dir + "/" + name + ".pem"};
    // Clients reach the server by IP address, which is matched against this extension; the
    // signers' certificates pass an empty name and go without.
    if (!altName.isEmpty()) args << "-addext" << "subjectAltName=" + altName;
    return run("openssl", args);
}

// The smallest Windows program image that Authenticode tools accept: the DOS
// and PE headers and one code section of textSize bytes.
QByteArray minimalProgram(int textSize) {
    // The buffer starts zeroed, so header fields not set below are zero. The headers take the
    // first 0x200 bytes and the section's data follows; textSize has to be a multiple of the 0x200
    // file alignment, as 96 * 1024 is.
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
    // The COFF header is 20 bytes long, which puts the optional header at 0x44 + 0x14 = 0x58.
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
    // The image size in memory is one page for the headers plus the section rounded up to whole
    // pages: a textSize of 0x18000 gives 0x19000, and 0x18001 would give 0x1a000.
    u32(opt + 56, 0x1000 + ((textSize + 0xFFF) & ~0xFFF));
    u32(opt + 60, 0x200);
    u16(opt + 68, 3);
    u16(opt + 70, 0x8140);
    u32(opt + 72, 0x100000);
    u32(opt + 76, 0x1000);
    u32(opt + 80, 0x100000);
    u32(opt + 84, 0x1000);
    // Sixteen data directories of 8 bytes follow the 96 fixed bytes, which makes up the 0xE0
    // declared above. They stay zero here; signing fills in the one for the certificate table.
    u32(opt + 92, 16);
    const int section = opt + 0xE0;
    memcpy(d + section, ".text", 5);
    u32(section + 8, textSize);
    u32(section + 12, 0x1000);
    u32(section + 16, textSize);
    u32(section + 20, 0x200);
    u32(section + 36, 0x60000020);
    d[0x200] = '\xc3';  // ret
    // Only the low byte is kept: i = 37 gives 259, stored as 3.
    for (int i = 1; i < textSize; ++i) d[0x200 + i] = static_cast<char>(i * 7);
    return pe;
}

// Answers every message box that opens and remembers its text.
class MessageBoxCatcher {
public:
    MessageBoxCatcher() {
        // The timer keeps firing inside a message box's own event loop, which is what lets it
        // close a box that the code under test is blocked on.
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
    // QPointer turns null when its window is destroyed, so a later window at the same address is
    // not taken for one already handled.
    QList<QPointer<updateWindow>> done_;
    QTimer timer_;
};

QPushButton* button(QWidget* window, const QString& text) {
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// What every test shares: the certificates, the signed programs, the server
// and a temporary folder that stands for the system's one.
class UpdateCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    // Stops the server and joins its thread while the test program is still running normally, not
    // during static destruction.
    static void TearDownTestSuite() {
        server.reset();
        work.reset();
    }
    // SetUpTestSuite creates the server last, so a null pointer means that one of its earlier
    // assertions gave up.
    void SetUp() override {
        ASSERT_TRUE(server) << "the test server did not start";
        // A passing download leaves its installer behind, which would spoil a later test's check
        // that no file exists.
        QFile::remove(tempDir + "/Brovik/setup.exe");
    }

    static UpdateSettings settings(const QString& servicePath);
    static QByteArray offerOf(const QString& path) {
        return ("{\"url\":\"" + server->url(path) + "\"}").toUtf8();
    }

    static inline std::unique_ptr<QTemporaryDir> work;
    static inline std::unique_ptr<HttpsTestServer> server;
    static inline QString tempDir, signedProgram, otherSignedProgram, unsignedProgram;
};

void UpdateCheckTest::SetUpTestSuite() {
    work = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(work->isValid());
    const QString dir = work->path();
    ASSERT_TRUE(makeCertificate(dir, "tls", "/CN=127.0.0.1", "IP:127.0.0.1"));
    ASSERT_TRUE(makeCertificate(dir, "maker", "/CN=Brovik Test Maker", {}));
    // Same subject as the maker but a key of its own, so only a check of the certificate itself
    // can tell the two signers apart.
    ASSERT_TRUE(makeCertificate(dir, "other", "/CN=Brovik Test Maker", {}));

    // The test's server certificate is trusted like a public one.
    const auto tls = QSslCertificate::fromPath(dir + "/tls.pem");
    ASSERT_EQ(tls.size(), 1);
    // The certificate goes into the process-wide default, which new connections start from unless
    // they are given another configuration. This has to happen before the first query.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificate(tls.first());
    QSslConfiguration::setDefaultConfiguration(conf);
    const QSslKey key(readFile(dir + "/tls.key"), QSsl::Rsa);
    ASSERT_FALSE(key.isNull());

    unsignedProgram = dir + "/plain.exe";
    ASSERT_TRUE(writeFile(unsignedProgram, minimalProgram(96 * 1024)));
    signedProgram = dir + "/signed.exe";
    otherSignedProgram = dir + "/other.exe";
    // Both signers sign the same unsigned file, so the two results carry the same code and differ
    // in who signed it.
    for (const auto& [signer, out] : {std::pair{QString("maker"), signedProgram}, {QString("other"), otherSignedProgram}})
        ASSERT_TRUE(run("osslsigncode", {"sign", "-certs", dir + "/" + signer + ".pem", "-key",
                                         dir + "/" + signer + ".key", "-n", "Brovik", "-in", unsignedProgram, "-out",
                                         out}));

    // Downloads go below a temporary folder of the test's own; the splash
    // picture is the test's own drawing in the working directory.
    tempDir = dir + "/tmp";
    ASSERT_TRUE(QDir().mkpath(tempDir));
    // Qt reads TMPDIR for its temporary path on Unix, so this has to be set before a Splash asks
    // for it. work was created earlier and still lies in the system's own folder.
    qputenv("TMPDIR", tempDir.toLocal8Bit());
    QImage image(600, 375, QImage::Format_RGB32);
    image.fill(QColor("#203040"));
    ASSERT_TRUE(image.save(dir + "/splash.png"));
    QDir::setCurrent(dir);

    server = std::make_unique<HttpsTestServer>(tls.first(), key);
}

UpdateSettings UpdateCheckTest::settings(const QString& servicePath) {
    UpdateSettings s;
    s.serviceAddress = server->url(servicePath);
    // The space here and the & and = in the key have to be escaped in the query string, which the
    // first test checks.
    s.productId = "BRV 7";
    s.key = "k&y=1";
    s.signerCertificate = work->path() + "/maker.pem";
    s.queryTimeoutMs = 1500;
    return s;
}

// Runs the splash with short pauses and counts the steps shown after the
// first (which is shown before anything can connect to the screen).
int runQuickly(Splash& splash) {
    splash.setPauseSource([] { return 1; });
    int steps = 0;
    // The screen does not exist until runSplashScreen is under way, so a zero-interval timer polls
    // for it from inside that call's event loop and stops once it has connected.
    QTimer hook;
    QObject::connect(&hook, &QTimer::timeout, [&] {
        if (!splash.screen()) return;
        hook.stop();
        QObject::connect(splash.screen(), &SplashScreen::stepShown, [&] { ++steps; });
    });
    hook.start(0);
    splash.runSplashScreen();
    // The splash shows 11 steps; the first is missed, so a full run returns 10.
    return steps;
}

TEST_F(UpdateCheckTest, QueryStringAndFailedQueries) {
    // A valid offer, sent with status 500 as well, so that the status alone is the reason to
    // refuse it there.
    const QByteArray offer = R"({"url":"https://x.example/setup.exe"})";
    server->setRoute("/q/ok", {200, offer});
    server->setRoute("/q/error", {500, offer});
    server->setRoute("/q/silent", {200, {}, HttpsTestServer::Mode::Silent});

    EXPECT_EQ(checkUpdate("19.0631", settings("/q/ok")), offer);
    // The space becomes +, & becomes %26 and = becomes %3D, so the key k&y=1 stays one parameter.
    EXPECT_EQ(server->requests().last(),
              "/q/ok?productId=BRV+7&platform=windows&channel=beta&version=19.0631&key=k%26y%3D1");

    EXPECT_TRUE(checkUpdate("19.0631", settings("/q/error")).isEmpty());
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(checkUpdate("19.0631", settings("/q/silent")).isEmpty());
    EXPECT_LT(clock.elapsed(), 5000) << "the query must give up after its time limit";

    UpdateSettings refused = settings("/q/ok");
    refused.serviceAddress = "https://127.0.0.1:1/q";
    EXPECT_TRUE(checkUpdate("19.0631", refused).isEmpty());
    UpdateSettings plain = settings("/q/ok");
    plain.serviceAddress.replace("https:", "http:");
    const auto before = server->requests().size();
    EXPECT_TRUE(checkUpdate("19.0631", plain).isEmpty());
    EXPECT_EQ(server->requests().size(), before) << "plain http is never sent";
}

TEST_F(UpdateCheckTest, NoOfferRunsElevenStepsWithPausesAndFullBar) {
    server->setRoute("/steps", {200, R"({"version":"20.0"})"});
    Splash splash("19.0631", settings("/steps"));
    ASSERT_TRUE(splash.updateFolderUsable());
    QList<int> percents, widths;
    QList<qint64> times;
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
        EXPECT_EQ(screen->size(), QSize(600, 375));
        EXPECT_TRUE(screen->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(screen->windowFlags() & Qt::WindowStaysOnTopHint);
        QObject::connect(screen, &SplashScreen::stepShown, [&, screen](int percent) {
            percents << percent;
            times << clock.elapsed();
            widths << screen->barWidth();
            // Grabbed now because the screen is gone when runSplashScreen returns.
            if (percent == 100) last = screen->grab().toImage();
        });
    });
    hook.start(0);
    splash.runSplashScreen();

    EXPECT_FALSE(offered);
    EXPECT_FALSE(splash.update);
    EXPECT_EQ(server->count("/steps"), 1);
    // The first of the eleven steps is shown before the hook has connected, so ten are seen.
    EXPECT_EQ(percents, (QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    // Each width is 410 * percent / 100, so 30 percent gives 123.
    EXPECT_EQ(widths, (QList<int>{41, 82, 123, 164, 205, 246, 287, 328, 369, 410}));
    // Ten times give nine pauses; the one before the first seen step has no start time and is not
    // checked.
    for (int i = 1; i < times.size(); ++i) {
        const qint64 pause = times[i] - times[i - 1];
        EXPECT_GE(pause, 31);
        EXPECT_LE(pause, 530 + 150);
    }
    // The bar lies on the picture at x = 96, y = 243, 7 pixels high, 410 long.
    ASSERT_FALSE(last.isNull());
    const QColor bar("#97a1f0");
    // The bar covers x 96 to 505 and y 243 to 249. Two opposite corners must have its colour, and
    // the pixels just past each of its four sides must not.
    EXPECT_EQ(last.pixelColor(96, 243), bar);
    EXPECT_EQ(last.pixelColor(96 + 409, 243 + 6), bar);
    EXPECT_NE(last.pixelColor(96 + 410, 246), bar);
    EXPECT_NE(last.pixelColor(95, 246), bar);
    EXPECT_NE(last.pixelColor(200, 243 + 7), bar);
    EXPECT_NE(last.pixelColor(200, 242), bar);
    EXPECT_EQ(last.pixelColor(10, 10), QColor("#203040"));
}

TEST_F(UpdateCheckTest, NoOfferCases) {
    struct Case {
        const char* name;
        const char* path;  // "": no service configured
        int status;
        QByteArray body;
        HttpsTestServer::Mode mode;
    };
    // Each case breaks one condition for an offer. Those with an error status or bad JSON still
    // contain an https url, so a check that merely looked for one would be caught.
    const Case cases[] = {
        {"no url member", "/n/a", 200, R"({"version":"20.0"})", HttpsTestServer::Mode::Normal},
        {"error status", "/n/b", 404, R"({"url":"https://x.example/s.exe"})", HttpsTestServer::Mode::Normal},
        {"no answer", "/n/c", 200, {}, HttpsTestServer::Mode::Silent},
        {"not json", "/n/d", 200, "url\":\"https://x.example/s.exe\"", HttpsTestServer::Mode::Normal},
        {"plain http url", "/n/e", 200, R"({"url":"http://x.example/s.exe"})", HttpsTestServer::Mode::Normal},
        {"not configured", "", 0, {}, HttpsTestServer::Mode::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSettings s = settings(c.path);
        // With an empty path settings() would still give the server's bare address, so it has to
        // be cleared to mean no service.
        if (*c.path)
            server->setRoute(c.path, {c.status, c.body, c.mode});
        else
            s.serviceAddress.clear();
        Splash splash("19.0631", s);
        bool offered = false;
        QObject::connect(&splash, &Splash::offerShown, [&] { offered = true; });
        EXPECT_EQ(runQuickly(splash), 10);
        EXPECT_FALSE(offered);
        EXPECT_FALSE(splash.update);
        // Holds for the silent route too, where the query lasts until its 1500 ms limit: the run
        // does not return before the check is over.
        EXPECT_TRUE(splash.checkHasEnded());
        if (*c.path) {
            EXPECT_EQ(server->count(c.path), 1);
        }
    }
}

TEST_F(UpdateCheckTest, OfferWindowTakesTheFirstUrlAndCancelDownloadsNothing) {
    // The url member appears twice in one object, and the first has to win.
    server->setRoute("/offer", {200, ("{\"url\":\"" + server->url("/first.exe") + "\",\"url\":\"" +
                                      server->url("/second.exe") + "\"}").toUtf8()});
    server->setRoute("/first.exe", {200, readFile(signedProgram)});
    Splash splash("19.0631", settings("/offer"));
    OfferDriver driver([](updateWindow* w) {
        // EXPECT is used here because a failed ASSERT returns void and this lambda returns a bool.
        EXPECT_EQ(w->windowTitle(), "Brovik update");
        EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
        QStringList texts;
        for (auto* l : w->findChildren<QLabel*>()) texts << l->text();
        texts.sort();
        EXPECT_EQ(texts, (QStringList{"A new update is available.", "Do you want to download the update?"}));
        auto* bar = w->findChild<QProgressBar*>();
        EXPECT_TRUE(bar && bar->value() == 0 && bar->orientation() == Qt::Horizontal);
        EXPECT_TRUE(button(w, "Update"));
        QPushButton* cancel = button(w, "Cancel");
        EXPECT_TRUE(cancel);
        // Without a Cancel button the window is closed instead, so that a failed expectation does
        // not leave it open.
        if (cancel) cancel->click();
        else w->close();
        return true;
    });
    EXPECT_EQ(runQuickly(splash), 10);
    EXPECT_EQ(driver.seen, server->url("/first.exe"));
    EXPECT_FALSE(splash.update);
    EXPECT_EQ(server->count("/first.exe"), 0);
    EXPECT_EQ(server->count("/second.exe"), 0);
    EXPECT_FALSE(QFile::exists(splash.installerPath()));
}

TEST_F(UpdateCheckTest, VerifiedDownloadStartsTheInstallerInsteadOfTheMainWindow) {
    const QByteArray program = readFile(signedProgram);
    server->setRoute("/v", {200, offerOf("/v/setup.exe")});
    server->setRoute("/v/setup.exe", {200, program});
    MessageBoxCatcher boxes;
    int barMaximum = -1, barValue = -1;
    OfferDriver driver([&](updateWindow* w) {
        // "Update" pressed twice and the download asked for again: one download.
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
    // The callback replaces the real start of the installer: it records the path and reports
    // success, which makes the call return true.
    const bool ends = runUpdateAtStartUp("19.0631", settings("/v"), [&](const QString& path) {
        started << path;
        return true;
    });
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("; ").toStdString();
    EXPECT_TRUE(ends);
    EXPECT_EQ(server->count("/v/setup.exe"), 1);
    const QString installer = tempDir + "/Brovik/setup.exe";
    EXPECT_EQ(started, QStringList{installer});
    EXPECT_EQ(readFile(installer), program);
    // The bar counts bytes, so both its maximum and its last value equal the file's size.
    EXPECT_EQ(barMaximum, program.size());
    EXPECT_EQ(barValue, program.size());

    // An installer that cannot be started is told, and start-up goes on.
    EXPECT_FALSE(runUpdateAtStartUp("19.0631", settings("/v"), [](const QString&) { return false; }));
    EXPECT_EQ(boxes.texts, QStringList{"Error: The update could not be started."});
}

TEST_F(UpdateCheckTest, RejectedInstallersAreDeleted) {
    const char* const variants[] = {"tampered", "unsigned", "other signer", "no maker configured",
                                    "leaf hash mismatch"};
    server->setRoute("/r", {200, offerOf("/r/setup.exe")});
    for (const QString variant : variants) {
        SCOPED_TRACE(variant.toStdString());
        QByteArray program = readFile(variant == "unsigned"       ? unsignedProgram
                                      : variant == "other signer" ? otherSignedProgram
                                                                  : signedProgram);
        // Offset 0x300 lies 0x100 bytes into the code section. Flipping one bit there keeps the
        // headers valid but changes the hash that the signature covers.
        if (variant == "tampered") program[0x300] = static_cast<char>(program[0x300] ^ 1);
        UpdateSettings s = settings("/r");
        if (variant == "no maker configured") s.signerCertificate.clear();
        // Has the form of a SHA-256 value, 64 hex digits, but is not the maker's, while
        // signerCertificate still names the right file.
        if (variant == "leaf hash mismatch") s.signerCertificateSha256 = QString(64, QChar('a'));
        server->setRoute("/r/setup.exe", {200, program});

        MessageBoxCatcher boxes;
        OfferDriver driver([](updateWindow* w) {
            button(w, "Update")->click();
            return true;
        });
        Splash splash("19.0631", s);
        EXPECT_EQ(runQuickly(splash), 10);
        EXPECT_FALSE(splash.update);
        EXPECT_FALSE(QFile::exists(splash.installerPath()));
        EXPECT_EQ(boxes.texts,
                  QStringList{"Error: The downloaded update failed its signature check and was deleted."});
    }
    // The right maker and the right signer hash pass, so the rejections above
    // are the check's own.
    UpdateSettings pinned = settings("/r");
    pinned.signerCertificateSha256 = QString::fromLatin1(
        QCryptographicHash::hash(QSslCertificate::fromPath(work->path() + "/maker.pem").first().toDer(),
                                 QCryptographicHash::Sha256)
            .toHex());
    QString reason;
    EXPECT_TRUE(verifyInstaller(signedProgram, pinned, &reason)) << reason.toStdString();

    // Only a regular file of its own is checked: not a link to a good one, not a FIFO.
    const QString link = work->path() + "/link.exe", fifo = work->path() + "/fifo.exe";
    QFile::remove(link);
    QFile::remove(fifo);
    ASSERT_TRUE(QFile::link(signedProgram, link));
    // Opening a FIFO for reading blocks until there is a writer, so a check that simply opened it
    // would hang here instead of returning false.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(verifyInstaller(link, pinned, &reason));
    EXPECT_FALSE(verifyInstaller(fifo, pinned, &reason));
}

TEST_F(UpdateCheckTest, CancelAbandonsARunningDownload) {
    server->setRoute("/c", {200, offerOf("/c/setup.exe")});
    // The server sends half and then holds the connection open, so the download cannot finish
    // before Cancel is pressed.
    server->setRoute("/c/setup.exe", {200, readFile(signedProgram), HttpsTestServer::Mode::StallHalfway});
    MessageBoxCatcher boxes;
    bool clickedUpdate = false, sawPartialFile = false;
    OfferDriver driver([&](updateWindow* w) {
        if (!clickedUpdate) {
            button(w, "Update")->click();
            clickedUpdate = true;
            // False asks the driver to call again, so that later calls can watch the download's
            // progress.
            return false;
        }
        if (w->findChild<QProgressBar*>()->value() == 0) return false;  // wait for the first half
        // Taken before Cancel, to show that the later absence of the file is a deletion.
        sawPartialFile = QFileInfo(tempDir + "/Brovik/setup.exe").size() > 0;
        button(w, "Cancel")->click();
        return true;
    });
    Splash splash("19.0631", settings("/c"));
    EXPECT_EQ(runQuickly(splash), 10);
    EXPECT_TRUE(sawPartialFile);
    EXPECT_FALSE(splash.update);
    EXPECT_FALSE(QFile::exists(splash.installerPath()));
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(UpdateCheckTest, DownloadBrokenOffIsToldAndDeleted) {
    server->setRoute("/b", {200, offerOf("/b/setup.exe")});
    // The whole length is announced and the connection closes at half, so the client can tell that
    // the file is incomplete.
    server->setRoute("/b/setup.exe", {200, readFile(signedProgram), HttpsTestServer::Mode::DropHalfway});
    MessageBoxCatcher boxes;
    OfferDriver driver([](updateWindow* w) {
        button(w, "Update")->click();
        return true;
    });
    Splash splash("19.0631", settings("/b"));
    EXPECT_EQ(runQuickly(splash), 10);
    EXPECT_FALSE(splash.update);
    EXPECT_FALSE(QFile::exists(splash.installerPath()));
    EXPECT_EQ(boxes.texts, QStringList{"Error: The download of the update failed."});
}

}  // namespace

namespace {

TEST_F(UpdateCheckTest, QueriesThatMustGiveNoAnswer) {
    const QByteArray offer = offerOf("/x/setup.exe");
    server->setRoute("/a/ok", {200, offer});
    HttpsTestServer::Route toHttps{302, {}};
    toHttps.location = server->url("/a/ok").toUtf8();
    server->setRoute("/a/to-https", toHttps);
    HttpsTestServer::Route toHttp{302, {}};
    toHttp.location = server->url("/a/ok").replace("https:", "http:").toUtf8();
    server->setRoute("/a/to-http", toHttp);
    // Over the answer's cap, though it holds a valid offer.
    server->setRoute("/a/oversized",
                     {200, offer.left(offer.size() - 1) + ",\"pad\":\"" + QByteArray(1 << 20, 'x') + "\"}"});

    EXPECT_EQ(checkUpdate("19.0631", settings("/a/to-https")), offer) << "a redirect within https is followed";
    EXPECT_TRUE(checkUpdate("19.0631", settings("/a/to-http")).isEmpty());
    EXPECT_TRUE(checkUpdate("19.0631", settings("/a/oversized")).isEmpty());

    // A server whose certificate nobody trusts is never asked.
    ASSERT_TRUE(makeCertificate(work->path(), "rogue", "/CN=127.0.0.1", "IP:127.0.0.1"));
    // Same name and address as the trusted server's certificate, but not added to the default
    // configuration's CA list.
    HttpsTestServer rogue(QSslCertificate::fromPath(work->path() + "/rogue.pem").first(),
                          QSslKey(readFile(work->path() + "/rogue.key"), QSsl::Rsa));
    rogue.setRoute("/q", {200, offer});
    UpdateSettings untrusted = settings("/q");
    untrusted.serviceAddress = rogue.url("/q");
    EXPECT_TRUE(checkUpdate("19.0631", untrusted).isEmpty());
    // The count stays 0 because the client ends the handshake before it sends a request.
    EXPECT_EQ(rogue.count("/q"), 0);
}

// Start-up, the check and an offer the user skips leave the temporary folder
// as it was; the update folder is made when an update is downloaded.
TEST_F(UpdateCheckTest, NothingIsMadeInTheTemporaryFolderBeforeADownload) {
    const QString folder = tempDir + "/Brovik";
    ASSERT_TRUE(QDir(folder).removeRecursively());
    const QStringList before = QDir(tempDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    {
        // The inner scope destroys the splash before the folder is compared, so its destructor is
        // covered too.
        Splash splash("19.0631", settings("/nothing"));
        EXPECT_TRUE(checkUpdate("19.0631", settings("/nothing")).isEmpty());
    }
    EXPECT_EQ(QDir(tempDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    // Asking whether the folder is usable is what creates it.
    EXPECT_TRUE(Splash("19.0631", settings("/nothing")).updateFolderUsable());
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(UpdateCheckTest, UpdateFolderThatIsNotOursIsNotUsed) {
    const QString folder = tempDir + "/Brovik";
    const QString elsewhere = work->path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    EXPECT_FALSE(Splash("19.0631", settings("/f")).updateFolderUsable()) << "a link to another folder";
    ASSERT_TRUE(QFile::remove(folder));

    ASSERT_TRUE(QDir().mkdir(folder));
    QFile(folder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteOther |
                                 QFile::ReadOther | QFile::ExeOther);
    EXPECT_FALSE(Splash("19.0631", settings("/f")).updateFolderUsable()) << "a folder others may write";
    // Giving a folder to another user needs root, so this part is skipped for ordinary users.
    if (::geteuid() == 0) {
        // Owner-only permissions again, so that ownership is the only ground left for refusal.
        QFile(folder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_EQ(::chown(folder.toLocal8Bit().constData(), 65534, 65534), 0);
        EXPECT_FALSE(Splash("19.0631", settings("/f")).updateFolderUsable()) << "a folder of another user";
    }
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_TRUE(Splash("19.0631", settings("/f")).updateFolderUsable()) << "made anew when missing";
}

TEST_F(UpdateCheckTest, DownloadsOverTheirBoundsAreStoppedAndDeleted) {
    const QByteArray program = readFile(signedProgram);
    struct Case {
        const char* name;
        HttpsTestServer::Route route;
        qint64 maxBytes;
        int totalMs;
        const char* message;
    };
    // Without a Content-Length the client learns the size only by counting bytes as they arrive;
    // the closed connection marks the end.
    HttpsTestServer::Route unannounced{200, program};
    unannounced.announceLength = false;
    // The program is over 96 KiB, so a cap of 1000 bytes trips the first two cases, one on the
    // header and one during the transfer. The third sets the cap to 2 << 30 = 2147483648 bytes so
    // that the 1500 ms limit trips instead; qint64 is needed because that value does not fit an
    // int.
    const Case cases[] = {
        {"announced length over the cap", {200, program}, 1000, 60000,
         "Error: The update is larger than allowed and was not downloaded."},
        {"no length, more than the cap", unannounced, 1000, 60000,
         "Error: The update is larger than allowed and was deleted."},
        {"dripping past the total time", {200, program, HttpsTestServer::Mode::StallHalfway}, qint64{2} << 30, 1500,
         "Error: The download of the update took too long and was deleted."},
    };
    server->setRoute("/d", {200, offerOf("/d/setup.exe")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->setRoute("/d/setup.exe", c.route);
        UpdateSettings s = settings("/d");
        s.downloadMaxBytes = c.maxBytes;
        s.downloadTotalTimeoutMs = c.totalMs;
        MessageBoxCatcher boxes;
        OfferDriver driver([](updateWindow* w) {
            button(w, "Update")->click();
            return true;
        });
        Splash splash("19.0631", s);
        EXPECT_EQ(runQuickly(splash), 10);
        EXPECT_FALSE(splash.update);
        EXPECT_FALSE(QFile::exists(splash.installerPath()));
        EXPECT_EQ(boxes.texts, QStringList{c.message});
    }
}

}  // namespace
