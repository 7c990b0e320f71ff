#pragma once

#include "protocol/DiveVezSession.h"
#include "support/FakeBar.h"
#include "support/TestTask.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

// A fake bar and a session paired with it.
struct PairedBar {
    FakeBar bar;
    DiveVezSession session;

    PairedBar()
        : session(FakeBar::host(), bar.token(), bar.identity().fingerprint, bar.port())
    {
    }

    // Answers `act` with `line`, where "$ID" stands for the request's id; an empty line
    // leaves the request unanswered.
    void reply(qint64 act, const QByteArray &line)
    {
        bar.on(act, [line](FakeBarConnection &connection, const QJsonObject &frame) {
            if (line.isEmpty())
                return;
            QByteArray answer = line;
            connection.sendLine(answer.replace("$ID", frame.value(QLatin1String("id")).toString().toUtf8()));
        });
    }

    // The last frame of `act` the bar received, exactly as sent but with its id as "ID".
    QByteArray sentFrame(qint64 act) const
    {
        QByteArray found;
        for (const QByteArray &line : bar.receivedLines()) {
            if (QJsonDocument::fromJson(line).object().value(QLatin1String("act")).toInteger(-1) == act)
                found = line;
        }
        return QString::fromUtf8(found).replace(QRegularExpression(QStringLiteral("\"id\":\"[0-9a-f]{32}\"")), QStringLiteral("\"id\":\"ID\"")).toUtf8();
    }

    QString lastId(qint64 act) const
    {
        const QList<QJsonObject> frames = bar.received(act);
        return frames.isEmpty() ? QString() : frames.last().value(QLatin1String("id")).toString();
    }

    // Every connection the operations opened has been closed again.
    bool allClosed() const { return bar.openConnectionCount() == 0; }
};

// The text with "$ID" standing for `id`.
inline QString withId(QString text, const QString &id)
{
    return text.replace(QStringLiteral("$ID"), id);
}
