/*
 * Wraps a failed upload's network code and text, keeping a UTF-8 copy for what().
 */
#include "protocol/HttpTransportError.h"

HttpTransportError::HttpTransportError(QNetworkReply::NetworkError code, QString text)
    : m_code(code)
    , m_text(std::move(text))
    , m_what(m_text.toUtf8())
{
}
