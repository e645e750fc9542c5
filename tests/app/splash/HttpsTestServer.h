// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small HTTPS server on the loopback address for the update tests. It runs
// on a thread of its own, so that blocking clients on the test's thread are
// served too. Routes are keyed by path; every request target is recorded.

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QThread>

class QSslServer;
class QSslSocket;

class HttpsTestServer {
public:
    enum class Mode {
        Normal,        // the whole answer, then close
        Silent,        // accept and never answer
        DropHalfway,   // announce the whole length, send half, close
        StallHalfway,  // announce the whole length, send half, wait forever
    };
    struct Route {
        int status = 200;
        QByteArray body;
        Mode mode = Mode::Normal;
        bool announceLength = true;
        QByteArray location{};  // sent as the Location header when set
    };

    HttpsTestServer(const QSslCertificate& certificate, const QSslKey& key);
    ~HttpsTestServer();

    QString url(const QString& path) const;
    void setRoute(const QString& path, const Route& route);
    QStringList requests() const;
    int count(const QString& path) const;

private:
    void serve(QSslSocket* socket);
    void answer(QSslSocket* socket, const QByteArray& head);

    QThread thread_;
    QObject* context_ = nullptr;
    QSslServer* server_ = nullptr;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    QHash<QString, Route> routes_;
    QStringList requests_;
};
