// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateWindow.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <algorithm>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <limits>

#include "Look.h"
#include "updates/InstallerCheck.h"
#include "updates/UpdateHost.h"

namespace brovik {

updateWindow::updateWindow(UpdateHost& host, QString url, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), host_(host), url_(std::move(url)) {
    // The window has no main window to take its look from: it makes its own.
    const Look look = Look::forScale(Look::screenScaleOf());
    screenScale_ = look.screenScale;
    frameDistance_ = static_cast<int>(look.frameDistance);
    font_ = look.font;
    headFont_ = look.headFont;

    setWindowTitle(QStringLiteral("Brovik update"));
    setObjectName(QStringLiteral("updateWindow"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, look.color("bglight"));
    pal.setColor(QPalette::WindowText, look.color("text"));
    setPalette(pal);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnMinimumWidth(0, frameDistance_);
    grid->setColumnMinimumWidth(3, frameDistance_);
    grid->setRowMinimumHeight(0, frameDistance_ / 2);
    grid->setRowMinimumHeight(2, frameDistance_);
    grid->setRowMinimumHeight(4, frameDistance_ / 2);
    grid->setRowMinimumHeight(6, frameDistance_ / 2);
    grid->setRowMinimumHeight(8, frameDistance_);

    auto* heading = new QLabel(QStringLiteral("A new update is available."), this);
    heading->setFont(headFont_);
    grid->addWidget(heading, 1, 1, 1, 2);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("downloadBar"));
    bar_->setOrientation(Qt::Horizontal);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    grid->addWidget(bar_, 3, 1, 1, 2);

    auto* question = new QLabel(QStringLiteral("Do you want to download the update?"), this);
    question->setFont(font_);
    grid->addWidget(question, 5, 1, 1, 2);

    updateButton_ = new QPushButton(QStringLiteral("Update"), this);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton* b : {updateButton_, cancelButton_}) {
        b->setFont(font_);
        b->setAutoDefault(false);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    grid->addWidget(updateButton_, 7, 1);
    grid->addWidget(cancelButton_, 7, 2);
    connect(updateButton_, &QPushButton::clicked, this, &updateWindow::loadUpdate);
    connect(cancelButton_, &QPushButton::clicked, this, &QWidget::close);
}

updateWindow::~updateWindow() { abandonDownload(); }

void updateWindow::maxBar(qint64 maximum) {
    if (maximum <= 0) {
        // No announced length: the bar shows that something is going on.
        barDivisor_ = 1;
        bar_->setRange(0, 0);
        return;
    }
    barDivisor_ = maximum / std::numeric_limits<int>::max() + 1;
    bar_->setRange(0, static_cast<int>(maximum / barDivisor_));
}

void updateWindow::updateBar(qint64 value) {
    if (bar_->maximum() == 0) return;
    bar_->setValue(static_cast<int>(std::min<qint64>(value / barDivisor_, bar_->maximum())));
}

void updateWindow::loadUpdate() {
    if (started_) return;
    started_ = true;
    updateButton_->setEnabled(false);

    // The installer is always stored as the same file; an older one is replaced.
    file_.setFileName(host_.installerPath());
    QFile::remove(file_.fileName());
    if (!host_.updateFolderUsable() || !file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        failDownload(QStringLiteral("The update could not be saved."));
        return;
    }

    const QUrl url(url_, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        failDownload(QStringLiteral("The download of the update failed."));
        return;
    }
    manager_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Brovik/") + host_.runningVersion());
    request.setTransferTimeout(host_.settings().downloadStallTimeoutMs);
    allowed_ = host_.settings().downloadMaxBytes;
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this,
            [this] { failDownload(QStringLiteral("The download of the update took too long and was deleted.")); });
    deadline_->start(host_.settings().downloadTotalTimeoutMs);
    reply_ = manager_->get(request);
    reply_->setReadBufferSize(8 * blockSize);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        announced_ = length.isValid() ? length.toLongLong() : -1;
        if (announced_ > host_.settings().downloadMaxBytes) {
            failDownload(QStringLiteral("The update is larger than allowed and was not downloaded."));
            return;
        }
        if (announced_ >= 0) allowed_ = announced_;
        maxBar(announced_);
    });
    connect(reply_, &QNetworkReply::readyRead, this, &updateWindow::readBlocks);
    connect(reply_, &QNetworkReply::finished, this, &updateWindow::finishDownload);
}

void updateWindow::readBlocks() {
    if (!reply_) return;
    while (reply_->bytesAvailable() > 0) {
        const QByteArray block = reply_->read(blockSize);
        if (block.isEmpty()) break;
        if (received_ + block.size() > allowed_) {
            failDownload(QStringLiteral("The update is larger than allowed and was deleted."));
            return;
        }
        if (file_.write(block) != block.size()) {
            failDownload(QStringLiteral("The update could not be saved."));
            return;
        }
        received_ += block.size();
        updateBar(received_);
    }
}

void updateWindow::finishDownload() {
    if (!reply_) return;
    readBlocks();
    if (!reply_) return;  // a write failed
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool whole = reply_->error() == QNetworkReply::NoError && status >= 200 && status < 300 &&
                       (announced_ < 0 || received_ == announced_);
    dropReply();
    if (!whole || !file_.flush()) {
        failDownload(QStringLiteral("The download of the update failed."));
        return;
    }
    file_.close();
    if (announced_ < 0) {
        maxBar(received_);
        updateBar(received_);
    }

    QString reason;
    if (!verifyInstaller(file_.fileName(), host_.settings(), &reason)) {
        QFile::remove(file_.fileName());
        finished_ = true;
        QMessageBox::critical(this, QStringLiteral("Error"),
                              QStringLiteral("The downloaded update failed its signature check and was deleted."));
        close();
        return;
    }
    host_.installerVerified();
    finished_ = true;
    close();
}

void updateWindow::failDownload(const QString& message) {
    dropReply();
    if (file_.isOpen()) file_.close();
    QFile::remove(file_.fileName());
    finished_ = true;
    QMessageBox::critical(this, QStringLiteral("Error"), message);
    close();
}

void updateWindow::abandonDownload() {
    if (!started_ || finished_) return;
    dropReply();
    if (file_.isOpen()) file_.close();
    QFile::remove(file_.fileName());
    finished_ = true;
}

void updateWindow::dropReply() {
    if (deadline_) deadline_->stop();
    if (!reply_) return;
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void updateWindow::closeEvent(QCloseEvent* event) {
    // Closing by "Cancel" or by the window's close button abandons a running
    // download and its partial file.
    abandonDownload();
    event->accept();
    if (!closedReported_) {
        closedReported_ = true;
        emit closed();
    }
}

}  // namespace brovik
