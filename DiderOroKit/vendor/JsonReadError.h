#pragma once

#include <QByteArray>
#include <QJsonParseError>
#include <QString>

#include <exception>

// A reply that is not JSON, with the JSON reader's own description.
class JsonReadError : public std::exception
{
public:
    explicit JsonReadError(const QJsonParseError &error)
        : m_text(error.errorString())
        , m_what(m_text.toUtf8())
    {
    }

    const QString &text() const { return m_text; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_text;
    QByteArray m_what;
};
