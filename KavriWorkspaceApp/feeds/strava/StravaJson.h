#pragma once

#include <QJsonObject>
#include <QLatin1StringView>
#include <QJsonValue>
#include <QString>

#include <optional>

// What reading a Strava record gives: the record, or why it could not be read.
template<typename T>
struct StravaRead {
    std::optional<T> value;
    QString error;

    static StravaRead failed(QString why) { return {std::nullopt, std::move(why)}; }
    explicit operator bool() const { return value.has_value(); }
    const T &operator*() const { return *value; }
    const T *operator->() const { return &*value; }
};

// The reading rules every Strava record shares: keys matched exactly, a required field
// present with a value of its type, an optional one missing or null (absent) or of its type;
// an integer a whole JSON number within 64 bits. The first broken field is remembered and
// makes the record unreadable.
class StravaFields
{
public:
    StravaFields(const QJsonValue &value, QString record);

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    const QJsonObject &object() const { return m_object; }

    QString text(QLatin1StringView key);
    std::optional<QString> optionalText(QLatin1StringView key);
    qint64 integer(QLatin1StringView key);
    std::optional<qint64> optionalInteger(QLatin1StringView key);
    double number(QLatin1StringView key);
    std::optional<double> optionalNumber(QLatin1StringView key);
    std::optional<bool> optionalBoolean(QLatin1StringView key);
    // An optional nested object, as its value (null when absent).
    QJsonValue optionalObject(QLatin1StringView key);

    // Notes a failure of a nested record.
    void fail(const QString &why);
    // Notes a token of anything but visible ASCII (no space, no control character): it
    // would go into a header.
    void token(const QString &value, QLatin1StringView key);

    static bool headerSafe(const QString &token);

private:
    // The value of `key` when it is present and not null; notes a missing required one.
    std::optional<QJsonValue> present(QLatin1StringView key, bool required);
    void wrongType(QLatin1StringView key, const char *expected);
    std::optional<QString> readText(QLatin1StringView key, bool required);
    std::optional<qint64> readInteger(QLatin1StringView key, bool required);
    std::optional<double> readNumber(QLatin1StringView key, bool required);

    QJsonObject m_object;
    QString m_record;
    QString m_error;
};
