#pragma once

#include "feeds/claude/ClaudeUsage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// A temporary projects folder with small Claude Code logs, one JSON object a line.
struct ClaudeLogs {
    QTemporaryDir home;
    ClaudeUsage::Logs logs;

    ClaudeLogs() { logs.root = home.path() + QStringLiteral("/.claude/projects"); }

    // Writes (or appends to) `relative` under the root; returns the full path.
    QString write(const QString &relative, const QByteArray &bytes, bool append = false) const
    {
        const QString path = logs.root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(append ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    static void touch(const QString &path, const QDateTime &when)
    {
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(when, QFileDevice::FileModificationTime);
    }

    static QByteArray line(const QJsonObject &entry) { return QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n'; }
    static QByteArray user(const QString &text, const QString &at = QStringLiteral("2026-03-14T09:00:00.000Z"))
    {
        return line({{"type", "user"}, {"timestamp", at}, {"message", QJsonObject{{"role", "user"}, {"content", text}}}});
    }
    static QByteArray answer(const QString &text, const QString &at = QStringLiteral("2026-03-14T09:00:01Z"), const QStringList &tools = {})
    {
        QJsonArray content{QJsonObject{{"type", "text"}, {"text", text}}};
        for (const QString &tool : tools)
            content.append(QJsonObject{{"type", "tool_use"}, {"name", tool}, {"input", QJsonObject()}});
        return line({{"type", "assistant"}, {"timestamp", at}, {"message", QJsonObject{{"role", "assistant"}, {"content", content}}}});
    }
    static QByteArray usage(qint64 input, qint64 output, qint64 creation, const std::optional<QString> &at, bool onMessage = true)
    {
        const QJsonObject counts{{"input_tokens", input}, {"output_tokens", output}, {"cache_creation_input_tokens", creation},
                                 {"cache_read_input_tokens", 999999}};
        QJsonObject entry{{"type", "assistant"}};
        if (at)
            entry.insert("timestamp", *at);
        if (onMessage)
            entry.insert("message", QJsonObject{{"usage", counts}});
        else
            entry.insert("usage", counts);
        return line(entry);
    }
};
