// SPDX-License-Identifier: GPL-3.0-or-later
#include "splash/Splash.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <string_view>

#include "Look.h"
#include "updates/UpdateCheck.h"
#include "updates/UpdateQuery.h"
#include "updates/UpdateWindow.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace brovik {

namespace {

const QColor splashBarColour(0x97, 0xa1, 0xf0);
const QColor splashFallbackColour(0x1E, 0x38, 0x42);

int randomPause() { return splashPauseBaseMs + QRandomGenerator::global()->bounded(1, splashPauseSpreadMs + 1); }

// Makes the update folder (one level) and checks that nobody else can put
// files into it, since the installer started from it must be the one that
// was checked.
bool prepareUpdateFolder(const QString& tempDir) {
    const QString folder = tempDir + QStringLiteral("/Brovik");
    QDir temp(tempDir);
    if (!temp.exists(QStringLiteral("Brovik")))
        temp.mkdir(QStringLiteral("Brovik"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink()) return false;
#ifdef Q_OS_UNIX
    if (info.ownerId() != ::geteuid()) return false;
    if (info.permissions() & (QFile::WriteGroup | QFile::WriteOther)) return false;
#endif
    return true;
}

}  // namespace

Splash::Splash(QString version_, UpdateSettings settings, QObject* parent)
    : QObject(parent),
      version(std::move(version_)),
      key(settings.key),
      tempDir(QDir::tempPath()),
      settings_(std::move(settings)),
      pauseSource_(randomPause) {}

bool Splash::updateFolderUsable() const { return prepareUpdateFolder(tempDir); }

Splash::~Splash() { joinWorker(); }

void Splash::joinWorker() {
    if (!worker_) return;
    worker_->wait();
    worker_.reset();
}

QString Splash::updateFolder() const { return tempDir + QStringLiteral("/Brovik"); }

QString Splash::installerPath() const { return updateFolder() + QStringLiteral("/setup.exe"); }

void Splash::runSplashScreen() {
    SplashScreen screen(*this);
    screen_ = &screen;
    screen.show();
    screen.raise();
    screen.activateWindow();
    startCheck();

    QEventLoop loop;
    connect(&screen, &SplashScreen::done, &loop, &QEventLoop::quit);
    screen.cycle();
    loop.exec();
    screen_ = nullptr;
    joinWorker();
}

void Splash::startCheck() {
    if (!settings_.checkEnabled()) {
        endCheck();
        return;
    }
    const QString v = version;
    worker_.reset(QThread::create([this, v] { updateSoftware(v, *this); }));
    worker_->start();
}

void Splash::receiveOffer(const std::optional<QString>& url) {
    if (!url || offer_) {
        endCheck();
        return;
    }
    offer_ = std::make_unique<updateWindow>(*this, *url);
    connect(offer_.get(), &updateWindow::closed, this, &Splash::endCheck);
    // Centred on the screen, above the splash.
    offer_->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        offer_->move(screen->geometry().center() - offer_->rect().center());
    offer_->show();
    offer_->raise();
    offer_->activateWindow();
    emit offerShown(offer_.get());
}

void Splash::endCheck() {
    if (checkEnded_) return;
    checkEnded_ = true;
    emit checkEnded();
}

void updateSoftware(const QString& version, Splash& splash) {
    const QByteArray answer = checkUpdate(version, splash.settings());
    std::optional<QString> url;
    if (auto address = downloadAddress(std::string_view(answer.constData(), static_cast<std::size_t>(answer.size()))))
        url = QString::fromStdString(*address);
    QMetaObject::invokeMethod(&splash, [&splash, url] { splash.receiveOffer(url); }, Qt::QueuedConnection);
}

SplashScreen::SplashScreen(Splash& owner)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), owner_(owner) {
    setObjectName(QStringLiteral("splashScreen"));
    setFixedSize(windowWidth, windowHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        move(g.x() + static_cast<int>(g.width() / 2.0 - windowWidth / 2.0),
             g.y() + static_cast<int>(g.height() / 2.0 - windowHeight / 2.0));
    }
    image_.load(resourcePath(QStringLiteral("splash.png")));
    connect(&owner_, &Splash::checkEnded, this, [this] {
        if (!waitingForCheck_) return;
        waitingForCheck_ = false;
        nextStep();
    });
}

void SplashScreen::updateData(int percent) {
    barWidth_ = splashBarWidth(percent);
    repaint();
}

void SplashScreen::cycle() {
    step_ = 0;
    showStep();
}

void SplashScreen::showStep() {
    updateData(step_ * 10);
    emit stepShown(step_ * 10);
    QTimer::singleShot(owner_.nextPause(), this, &SplashScreen::afterPause);
}

void SplashScreen::afterPause() {
    // After the first step the bar stands still until the update check,
    // with any offer and download, has ended.
    if (step_ == 0 && !owner_.checkHasEnded()) {
        waitingForCheck_ = true;
        return;
    }
    nextStep();
}

void SplashScreen::nextStep() {
    if (++step_ < splashSteps) {
        showStep();
        return;
    }
    QTimer::singleShot(splashCloseDelayMs, this, [this] {
        close();
        emit done();
    });
}

void SplashScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (image_.isNull())
        painter.fillRect(rect(), splashFallbackColour);
    else
        painter.drawPixmap(rect(), image_);
    if (barWidth_ > 0) painter.fillRect(QRect(splashBarX, splashBarY, barWidth_, splashBarHeight), splashBarColour);
}

bool startDetachedProgram(const QString& path) {
    return QProcess::startDetached(path, {}, QFileInfo(path).absolutePath());
}

bool runUpdateAtStartUp(const QString& version, const UpdateSettings& settings,
                        const std::function<bool(const QString&)>& startProgram) {
    Splash splash(version, settings);
    splash.runSplashScreen();
    if (!splash.update) return false;
    if (startProgram(splash.installerPath())) return true;
    QMessageBox::critical(nullptr, QStringLiteral("Error"), QStringLiteral("The update could not be started."));
    return false;
}

}  // namespace brovik
