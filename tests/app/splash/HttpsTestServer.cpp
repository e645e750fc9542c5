// SPDX-License-Identifier: GPL-3.0-or-later
#include "HttpsTestServer.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <memory>

// Answers HTTPS requests from a table of routes, with all socket work on a worker thread. The
// constructor blocks until the listener is up there, so port_ is set before url() can be called.
// Connections then pass from the listener to serve(), which gathers a request head, and on to
// answer(), which logs the target and writes the route's reply. The routes and the log are shared
// between the threads under mutex_.
HttpsTestServer::HttpsTestServer(const QSslCertificate& certificate, const QSslKey& key) {
    thread_.start();
    context_ = new QObject;
    context_->moveToThread(&thread_);
    // Blocking keeps the caller's certificate and key alive while the lambda uses them by
    // reference. The server is created inside the thread so that its sockets belong there too.
    QMetaObject::invokeMethod(
        context_,
        [&] {
            server_ = new QSslServer(context_);
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setLocalCertificate(certificate);
            conf.setPrivateKey(key);
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            server_->setSslConfiguration(conf);
            server_->listen(QHostAddress::LocalHost, 0);
            port_ = server_->serverPort();
            QObject::connect(server_, &QTcpServer::pendingConnectionAvailable, context_, [this] {
                while (QTcpSocket* s = server_->nextPendingConnection()) serve(qobject_cast<QSslSocket*>(s));
            });
        },
        Qt::BlockingQueuedConnection);
}

HttpsTestServer::~HttpsTestServer() {
    // Deletes the server, a child of context_, on the thread that owns it. This must come before
    // quit(), since the blocked call needs the event loop to run it.
    QMetaObject::invokeMethod(context_, [this] { delete context_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QString HttpsTestServer::url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(path);
}

void HttpsTestServer::setRoute(const QString& path, const Route& route) {
    QMutexLocker lock(&mutex_);
    routes_[path] = route;
}

QStringList HttpsTestServer::requests() const {
    QMutexLocker lock(&mutex_);
    return requests_;
}

int HttpsTestServer::count(const QString& path) const {
    QMutexLocker lock(&mutex_);
    int n = 0;
    for (const QString& target : requests_)
        if (target.section(QLatin1Char('?'), 0, 0) == path) ++n;
    return n;
}

void HttpsTestServer::serve(QSslSocket* socket) {
    if (!socket) return;
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer->left(end);
        // Bytes after the blank line are dropped, so a request body is not kept.
        buffer->clear();
        answer(socket, head);
    });
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
}

void HttpsTestServer::answer(QSslSocket* socket, const QByteArray& head) {
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QString target = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
    // The route is copied so that the lock is released before any socket work.
    Route route;
    {
        QMutexLocker lock(&mutex_);
        requests_ << target;
        const auto it = routes_.constFind(target.section(QLatin1Char('?'), 0, 0));
        if (it == routes_.constEnd())
            route = Route{404, "not found"};
        else
            route = *it;
    }
    if (route.mode == Mode::Silent) return;

    QByteArray reply = "HTTP/1.1 " + QByteArray::number(route.status) + " Test\r\n";
    reply += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    if (route.announceLength) reply += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    if (!route.location.isEmpty()) reply += "Location: " + route.location + "\r\n";
    reply += "\r\n";
    if (route.mode == Mode::Normal) {
        socket->write(reply + route.body);
        socket->disconnectFromHost();
        return;
    }
    // With announceLength set, a body of 101 bytes is announced as 101 but only 50 bytes are sent.
    socket->write(reply + route.body.left(route.body.size() / 2));
    if (route.mode == Mode::DropHalfway) socket->disconnectFromHost();
}
