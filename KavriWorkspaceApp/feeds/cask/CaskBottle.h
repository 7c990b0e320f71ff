#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// One line of the whisky collection, and "cask.json", the file that holds them in the
// user's order. Several lines may share a Whisky ID (the same bottling bought twice).
struct CaskBottle {
    QString id;       // the line's identity; a fresh upper-case UUID when the file has none
    QString whiskyId; // "WB…" or "BG…"
    QString name;
    qint64 quantity = 1; // at least 1
    std::optional<double> price; // paid per bottle, in euros
    std::optional<QString> bought; // "yyyy-MM-dd"
    friend bool operator==(const CaskBottle &, const CaskBottle &) = default;

    // The file's bottle object: "whiskyId" is required; a missing "id" gets a fresh UUID, a
    // missing "name" the Whisky ID, a missing or non-positive "quantity" 1; null counts as
    // missing; a value of the wrong kind (a price as text, a quantity with a fraction) is an
    // error, whose description goes to `error`.
    static std::optional<CaskBottle> fromJson(const QJsonValue &value, QString *error);
    // "price" and "bought" only when set.
    QJsonObject toJson() const;
};

namespace CaskBottles {

// "cask.json": an object with "bottles", written indented with sorted keys.
QByteArray encode(const QList<CaskBottle> &bottles);
// The bottles, or why the file does not decode.
std::variant<QList<CaskBottle>, QString> decode(const QByteArray &bytes);

} // namespace CaskBottles
