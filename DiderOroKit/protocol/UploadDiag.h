#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>

#include <optional>

// The summary of the last package upload reply, for the diagnosis and the cube page: one
// record for the whole process, readable from any thread while uploads run.
class UploadDiag
{
public:
    static UploadDiag &shared();

    QString last() const;
    // Also stamps `at` with the current time.
    void setLast(const QString &text);
    std::optional<QDateTime> at() const;

private:
    mutable QMutex m_lock;
    QString m_last;
    std::optional<QDateTime> m_at;
};
