// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The offer window: tells the user that a newer release exists and, on
// "Update", downloads its installer into the update folder with a progress
// bar, checks the installer's signature and marks the update for start-up.

#include <QFile>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QTimer;

namespace brovik {

class UpdateHost;

class updateWindow : public QWidget {
    Q_OBJECT
public:
    // The download block size: each block is written and shown before the next.
    static constexpr qint64 blockSize = 8192;

    updateWindow(UpdateHost& host, QString url, QWidget* parent = nullptr);
    ~updateWindow() override;

    void maxBar(qint64 maximum);
    void updateBar(qint64 value);
    // Starts the download on the first call; later calls do nothing.
    void loadUpdate();

    bool downloadStarted() const { return started_; }
    const QString& url() const { return url_; }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void readBlocks();
    void finishDownload();
    void abandonDownload();
    void failDownload(const QString& message);
    void dropReply();

    UpdateHost& host_;
    QString url_;
    double screenScale_ = 1.0;
    int frameDistance_ = 30;
    QFont font_;
    QFont headFont_;
    QProgressBar* bar_ = nullptr;
    QPushButton* updateButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QNetworkAccessManager* manager_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QFile file_;
    bool started_ = false;
    bool finished_ = false;
    bool closedReported_ = false;
    qint64 received_ = 0;
    qint64 announced_ = -1;
    qint64 allowed_ = 0;  // the most bytes the download may bring
    QTimer* deadline_ = nullptr;
    // Lengths beyond the bar's int range are shown divided by this.
    qint64 barDivisor_ = 1;
};

}  // namespace brovik
