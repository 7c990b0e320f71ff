#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <exception>

// An upload that got no HTTP reply: the bar could not be reached, the connection broke or
// the time ran out. Carries the network's own code, so the user's sentence follows it.
class HttpTransportError : public std::exception
{
public:
    HttpTransportError(QNetworkReply::NetworkError code, QString text);

    QNetworkReply::NetworkError code() const { return m_code; }
    const QString &text() const { return m_text; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QNetworkReply::NetworkError m_code;
    QString m_text;
    QByteArray m_what;
};
