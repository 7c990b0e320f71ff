#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// The one form encoder of the application, for OAuth token requests and the query strings
// of outside services: "name=value" pairs joined with "&", each name written as it is and
// each value percent-encoded as UTF-8 so that only ASCII letters, digits and "-", ".", "_"
// and "~" stay as they are (a space is "%20", never "+").
namespace FormEncoding {

using Fields = QList<std::pair<QString, QString>>;

// The fields in the order given.
QByteArray encode(const Fields &fields);
// The fields sorted by name (plain text order, stable for equal names), as the token
// requests of the sign-ins send them.
QByteArray sorted(Fields fields);

} // namespace FormEncoding
