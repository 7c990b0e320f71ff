/*
 * Collects Qt warnings into one static list by installing its own message handler while the object
 * lives and restoring the earlier handler when it is destroyed. The list and lock are static, so
 * captures alive at the same time share one list.
 */
#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// The warnings logged (by any thread) while in scope, in order.
class WarningCapture
{
public:
    WarningCapture()
    {
        {
            QMutexLocker lock(&s_lock);
            // Cleared before the handler goes in, so lines() starts with this capture's warnings
            // only.
            s_lines.clear();
        }
        s_previous = qInstallMessageHandler(&WarningCapture::handle);
    }
    ~WarningCapture() { qInstallMessageHandler(s_previous); }
    WarningCapture(const WarningCapture &) = delete;
    WarningCapture &operator=(const WarningCapture &) = delete;

    static QStringList lines()
    {
        QMutexLocker lock(&s_lock);
        return s_lines;
    }

private:
    // Only QtWarningMsg is kept; no message is passed on to the earlier handler.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type != QtWarningMsg)
            return;
        QMutexLocker lock(&s_lock);
        s_lines.append(message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_lock;
    static inline QStringList s_lines;
};
