#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Small text files the kernel writes (/proc, /sys), read and taken apart cheaply: the data
// server reads three of them for every request of this computer's figures.
namespace ProcText {
// The whole file, read with plain system calls (no file object, no stat); empty when it
// cannot be opened. Reading stops at `limit` bytes.
QByteArray read(const QString &path, qsizetype limit = 256 * 1024);

// The first line that starts with `key` (the key included, the newline not); empty when none.
QByteArrayView lineStartingWith(QByteArrayView text, QByteArrayView key);

// An unsigned decimal number that is the whole of `field`.
std::optional<quint64> number(QByteArrayView field);

// The fields of a line one after another, split at runs of blanks (spaces, tabs).
class Fields
{
public:
    explicit Fields(QByteArrayView text)
        : m_text(text)
    {
    }
    // The next field; empty once none is left.
    QByteArrayView next();

private:
    QByteArrayView m_text;
};
} // namespace ProcText
