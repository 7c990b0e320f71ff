#include "vendor/Sha256Stream.h"

#include <QByteArray>

#include <openssl/evp.h>

Sha256Stream::Sha256Stream()
    : m_context(EVP_MD_CTX_new(), EVP_MD_CTX_free)
{
    m_failed = !m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1;
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::add(QByteArrayView bytes)
{
    if (!m_failed && !bytes.isEmpty())
        m_failed = EVP_DigestUpdate(m_context.get(), bytes.data(), size_t(bytes.size())) != 1;
}

QString Sha256Stream::hexDigest()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (m_failed || EVP_DigestFinal_ex(m_context.get(), digest, &length) != 1) {
        m_failed = true;
        return {};
    }
    m_failed = true; // finished: nothing more may be added
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}
