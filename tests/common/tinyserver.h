/*
 * Serves pages from within the test's own process, and makes an address at which nothing listens.
 * Replies go out from socket signals, so the test's event loop has to run while a page loads.
 */
#pragma once

#include <QTcpServer>
#include <QTcpSocket>

// A tiny HTTP server: answers every request with the same status and body,
// and keeps what it was sent.
class TinyServer : public QTcpServer
{
public:
    QByteArray status = "200 OK";
    QByteArray body = "<html><head><title>tiny</title></head><body>ok</body></html>";
    QList<QByteArray> received;
    // Another loopback address (127.0.0.2) is another host to the browser.
    explicit TinyServer(const QHostAddress &address = QHostAddress::LocalHost)
    {
        // No port is given, so the system picks a free one, which url() reads back.
        listen(address);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    received << socket->readAll();
                    // Status and body are read at reply time, so a change applies from the next
                    // request on.
                    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\n"
                                  "Connection: close\r\nContent-Length: " + QByteArray::number(body.size())
                                  + "\r\n\r\n" + body);
                    // Closes only once the pending bytes are written, so the reply is not cut
                    // short.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path = QStringLiteral("/page.asp")) const
    {
        return QStringLiteral("http://%1:%2%3").arg(serverAddress().toString()).arg(serverPort()).arg(path);
    }
};

inline QString closedPortUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // Must be read before close(), after which serverPort() returns 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/Quvaserver/Login.asp").arg(port);
}

