#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <mutex>
#include <optional>

// Small text files the kernel writes (/proc, /sys), read and taken apart cheaply: the data
// server reads three of them for every request of this computer's figures.
namespace ProcText {
// One kernel file read again and again: kept open and read from its start each time, which
// the kernel answers with fresh contents, so no path is looked up again. Any thread; one
// read at a time.
class File
{
public:
    explicit File(QString path);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    const QString &path() const { return m_path; }
    // The whole file as it is now; empty when it cannot be opened or read.
    QByteArray read();

private:
    const QString m_path;
    std::mutex m_lock; // one read at a time: the descriptor may be opened again
    int m_fd = -1;
};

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
