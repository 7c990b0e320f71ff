#pragma once

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QSslError>
#include <QString>

#include <exception>
#include <optional>

// What went wrong with the bar or an upload, as one English sentence that tells the user
// what happened and what to do. Every failure on the bar shown to the user passes here.
namespace FriendlyError {

// DiderOroError by its case, HttpTransportError by its network code, anything else by
// the text rules applied to what().
QString text(const std::exception &error);
// A failure that arrived as text, such as a report line of a diagnosis step.
QString text(const QString &message);

// The sentence of an upload the bar's launcher refused, by the text it gave.
QString uploadText(const QString &text);
// The text rules: known words to sentences; anything else unchanged.
QString fallback(const QString &text);

// Qt's own error codes straight to the sentences, since Qt's texts are not the words the
// text rules look for. None when a code has no sentence of its own.
std::optional<QString> sentenceFor(QAbstractSocket::SocketError code);
std::optional<QString> sentenceFor(QNetworkReply::NetworkError code);
std::optional<QString> sentenceFor(QSslError::SslError code);

} // namespace FriendlyError
