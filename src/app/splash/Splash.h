// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Start-up's splash screen with the update check: the splash shows a growing
// bar while a worker thread asks the update service for a newer release; an
// offer is made and downloaded on the user-interface thread.

#include <QObject>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "updates/UpdateHost.h"
#include "updates/UpdateSettings.h"

class QThread;

namespace brovik {

class updateWindow;
class SplashScreen;

class Splash : public QObject, public UpdateHost {
    Q_OBJECT
public:
    Splash(QString version, UpdateSettings settings, QObject* parent = nullptr);
    ~Splash() override;

    QString version;
    QString key;
    QString tempDir;
    // True once an installer has been downloaded and has passed its check.
    bool update = false;

    const UpdateSettings& settings() const override { return settings_; }
    QString updateFolder() const;
    QString installerPath() const override;
    // Makes the update folder when it is missing (only when an update is
    // downloaded: nothing is created in the temporary folder at start-up);
    // false when it could not be made or is not ours alone.
    bool updateFolderUsable() const override;
    // For the offer window: the version, and update set once its installer
    // passed the check.
    QString runningVersion() const override { return version; }
    void installerVerified() override { update = true; }

    // Shows the splash screen, runs the update check and returns when the
    // screen has closed.
    void runSplashScreen();

    // The pause after each splash step in milliseconds (30 + 1..500 at random).
    void setPauseSource(std::function<int()> source) { pauseSource_ = std::move(source); }
    int nextPause() const { return pauseSource_(); }

    bool checkHasEnded() const { return checkEnded_; }
    SplashScreen* screen() const { return screen_; }
    updateWindow* offer() const { return offer_.get(); }

    // Called on the user-interface thread with the worker's result.
    void receiveOffer(const std::optional<QString>& url);

signals:
    void offerShown(brovik::updateWindow* window);
    void checkEnded();

private:
    void startCheck();
    void endCheck();
    // Waits for the update check's thread to finish and drops it.
    void joinWorker();

    UpdateSettings settings_;
    bool checkEnded_ = false;
    std::function<int()> pauseSource_;
    std::unique_ptr<QThread> worker_;
    SplashScreen* screen_ = nullptr;
    std::unique_ptr<updateWindow> offer_;
};

// The splash window: "splash.png" from the working directory with the bar on it.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int windowWidth = 600;
    static constexpr int windowHeight = 375;

    explicit SplashScreen(Splash& owner);

    // Sets the bar to a percentage and redraws.
    void updateData(int percent);
    // Runs the steps 0, 10, …, 100 with their pauses, waiting for the update
    // check after the first; closes 500 ms after the last and emits done().
    void cycle();
    int barWidth() const { return barWidth_; }

signals:
    void stepShown(int percent);
    void done();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showStep();
    void afterPause();
    void nextStep();

    Splash& owner_;
    QPixmap image_;
    int barWidth_ = 0;
    int step_ = 0;
    bool waitingForCheck_ = false;
};

// The worker's part of the check: sends the query and hands the download
// address (or none) to the user-interface thread. Runs on the worker thread.
void updateSoftware(const QString& version, Splash& splash);

// Start-up's step before the main window: runs the splash and the update
// check; when a verified installer was fetched, starts it with startProgram
// and returns true, so that the program ends without its main window.
bool runUpdateAtStartUp(const QString& version, const UpdateSettings& settings,
                        const std::function<bool(const QString&)>& startProgram);

// Starts a program as a separate process without waiting for it.
bool startDetachedProgram(const QString& path);

}  // namespace brovik
