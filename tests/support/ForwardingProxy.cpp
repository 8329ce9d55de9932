#include "support/ForwardingProxy.h"

#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

namespace {

// Pipes the two sockets into each other until either closes.
void pipe(QTcpSocket* client, QTcpSocket* server) {
    QObject::connect(server, &QTcpSocket::readyRead, client, [=] { client->write(server->readAll()); });
    QObject::connect(client, &QTcpSocket::readyRead, server, [=] { server->write(client->readAll()); });
    // When the server closes, bytes still buffered are flushed to the client before the client is
    // closed, so a response that ends by closing arrives whole.
    QObject::connect(server, &QTcpSocket::disconnected, client, [=] {
        client->write(server->readAll());
        client->disconnectFromHost();
    });
    QObject::connect(client, &QTcpSocket::disconnected, server, [=] { server->disconnectFromHost(); });
}

} // namespace

ForwardingProxy::ForwardingProxy(bool refusing) : m_refusing(refusing) {
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, &ForwardingProxy::accept);
}

void ForwardingProxy::accept() {
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        client->setParent(this);
        // The head buffer lives on the heap because the lambda outlives this loop. It is freed
        // when the client socket is destroyed.
        auto* head = new QByteArray;
        QObject::connect(client, &QTcpSocket::destroyed, [head] { delete head; });
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, client, head] {
            // Once the head is handled the connection belongs to pipe, so this handler stops
            // reading and leaves later bytes for pipe's own reader.
            if (client->property("answered").toBool())
                return;
            *head += client->readAll();
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            client->setProperty("answered", true);
            const QByteArray line = head->first(head->indexOf("\r\n"));
            m_lines << line;
            const QList<QByteArray> words = line.split(' ');
            // A request line must be exactly a method, a target and a version. Anything else, or
            // any request to a refusing proxy, gets 403 and the connection is closed.
            if (m_refusing || words.size() != 3) {
                client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            auto* server = new QTcpSocket(client);
            if (words[0] == "CONNECT") {
                // The port is whatever follows the last colon of the target, so site.example:8443
                // gives 8443. The host is ignored, and the tunnel always goes to the loopback
                // address.
                const quint16 port =
                    static_cast<quint16>(words[1].sliced(words[1].lastIndexOf(':') + 1).toUInt());
                QObject::connect(server, &QTcpSocket::connected, client, [client, server] {
                    client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                    pipe(client, server);
                });
                server->connectToHost(QHostAddress::LocalHost, port);
                return;
            }
            const QUrl target = QUrl::fromEncoded(words[1]);
            const QByteArray originForm = words[0] + ' ' +
                                          target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + ' ' +
                                          words[2] + head->sliced(line.size());
            QObject::connect(server, &QTcpSocket::connected, client, [client, server, originForm] {
                server->write(originForm);
                pipe(client, server);
            });
            // A target without a port goes to port 80.
            server->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(target.port(80)));
        });
    }
}
