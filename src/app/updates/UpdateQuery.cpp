// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateQuery.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "updates/UpdateCheck.h"

namespace brovik {

QByteArray checkUpdate(const QString& version, const UpdateSettings& settings) {
    if (!settings.checkEnabled()) return {};
    QUrl url(settings.serviceAddress, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        return {};
    QString query = QString::fromStdString(
        buildUpdateQuery(settings.productId.toStdString(), version.toStdString(), settings.key.toStdString()));
    if (url.hasQuery()) query = url.query(QUrl::FullyEncoded) + QLatin1Char('&') + query;
    url.setQuery(query, QUrl::StrictMode);

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Brovik/") + version);
    request.setTransferTimeout(settings.queryTimeoutMs);
    // Redirects are followed, but never from https to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QEventLoop loop;
    QNetworkReply* reply = manager.get(request);
    bool tooLong = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        if (received > static_cast<qint64>(maxUpdateAnswerBytes)) {
            tooLong = true;
            reply->abort();
        }
    });
    // The whole query, not only each silence, is bounded.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(settings.queryTimeoutMs);
    if (!reply->isFinished()) loop.exec();

    QByteArray answer;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!tooLong && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        answer = reply->readAll();
    if (answer.size() > static_cast<qsizetype>(maxUpdateAnswerBytes)) answer.clear();
    delete reply;
    return answer;
}

}  // namespace brovik
