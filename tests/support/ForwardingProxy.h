#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

// An HTTP proxy on 127.0.0.1 for tests, on the test's own thread (it works while the test waits
// with QTest::qWaitFor). It takes requests in absolute form (GET http://host:port/path) and
// CONNECT tunnels, sends each to 127.0.0.1 at the port the request names, whatever its host is
// called (so names that no resolver knows reach the loopback servers), and pipes the answer
// back. A refusing proxy answers every request with 403, as proxies that allow CONNECT to port
// 443 alone do.
class ForwardingProxy : public QObject {
public:
    explicit ForwardingProxy(bool refusing = false);

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    // The first line of every request, in order of arrival.
    [[nodiscard]] const QList<QByteArray>& requestLines() const { return m_lines; }

private:
    void accept();

    QTcpServer m_server;
    bool m_refusing;
    QList<QByteArray> m_lines;
};
