#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QFile;
class QSettings;
class SerialQueue;

// The one diagnostic log: lines from everything that talks to the bar, runs a local server
// or calls an outside service, redacted, kept in a ring for the logs page and appended to
// "wire.log". Off by default; while off, log() costs one locked read of a flag.
class WireLog
{
public:
    // What recentSince() found: the lines after the reader's count, or, when the ring no
    // longer holds everything after it (lines dropped off the front, a clear, the log
    // turned off), the whole ring with `whole` set. `count` is the count to ask with next.
    struct RecentLines {
        QStringList lines;
        qint64 count = 0;
        bool whole = false;
    };

    static constexpr const char *enabledKey = "diagnosticLogging";
    static constexpr const char *enabledSinceKey = "diagnosticLoggingSince";
    static constexpr int ringCap = 1000;
    static constexpr qint64 retentionSeconds = 604800;
    static constexpr qint64 maxBytes = 2'000'000;
    static constexpr qint64 keepBytes = 1'000'000;
    // A redacted text longer than this is cut, so a peer cannot fill memory through the ring.
    static constexpr qsizetype maxTextChars = 16 * 1024;

    // The process-wide log in the application's folder, with the application's settings.
    static WireLog &shared();

    // `defaults` must outlive the log.
    WireLog(const QString &directory, QSettings *defaults);
    ~WireLog();
    WireLog(const WireLog &) = delete;
    WireLog &operator=(const WireLog &) = delete;

    bool enabled() const;
    void setEnabled(bool on);
    std::optional<QDateTime> enabledSince() const;

    // Any thread; returns at once. Markers: "--" event, "<<" received, ">>" sent, "HTTP".
    void log(const QString &direction, const QString &text);
    void event(const QString &text) { log(QStringLiteral("--"), text); }
    void received(const QString &text) { log(QStringLiteral("<<"), text); }
    void sent(const QString &text) { log(QStringLiteral(">>"), text); }
    void http(const QString &text) { log(QStringLiteral("HTTP"), text); }

    QStringList recent() const;
    // A running count of the ring's changes: one for every line added, and one more for each
    // time the ring is emptied (clear, the log turned off), so a reader that kept the count
    // of its last look sees a clear although no line came since. Unchanged means nothing
    // changed: a poll that finds it so costs one locked read.
    qint64 lineCount() const;
    // The ring's lines after the reader's `count` (from lineCount() or an earlier answer),
    // oldest first.
    RecentLines recentSince(qint64 count) const;
    qint64 fileSize() const;
    QString filePath() const { return m_filePath; }
    void clear();
    void flush();

    // Masks secrets and cuts coordinates; applied to every line.
    static QString redact(const QString &text);
    // Writes the characters that could make a line read as something else in a terminal or
    // a view as escapes: C0 and C1 controls and DEL ("\\x1b"), line and paragraph
    // separators and the bidirectional controls ("\\u202e"). Every line gets it once, after
    // redaction, whatever wrote it.
    static QString escaped(QStringView text);
    // Texts a report knows to be private wherever they stand: network names (shown as
    // "<ssid>"), place names ("<place>") and secrets ("<redacted>").
    struct ReportMasks {
        QStringList networks;
        QStringList places;
        QStringList secrets;
        bool isEmpty() const { return networks.isEmpty() && places.isEmpty() && secrets.isEmpty(); }
    };
    // The stronger pass for a report the user shares: also serials, addresses, places,
    // the length of a password that was refused, and every text of `masks` (the longest
    // first; a name under three characters only between “ and ”, where it cannot be part
    // of a word).
    //
    // A text the program wrote itself (`ReportText::program`: its own sentences around the
    // values it names) keeps what follows an arrow: "Settings → Location & Units" names a
    // pane, not a place. Logged lines get every rule.
    enum class ReportText { logged, program };
    static QString forReport(const QString &text, const QStringList &serials, const ReportMasks &masks = {},
                             ReportText kind = ReportText::logged);
    static QString maskSSID(const QString &name);
    // Masks every "value" and "result" text of a line known to carry a module's Wi-Fi
    // configuration: a reply that answers such a request without naming the property.
    static QString maskWiFiConfig(const QString &text);

    // Keeps lines dated within seven days of `now` (then caps); pure.
    static QByteArray pruned(const QByteArray &bytes, const QDateTime &now,
                             qint64 maxBytes = WireLog::maxBytes, qint64 keepBytes = WireLog::keepBytes);
    // Above maxBytes, the last keepBytes starting at a whole line; pure.
    static QByteArray capped(const QByteArray &bytes, qint64 maxBytes = WireLog::maxBytes,
                             qint64 keepBytes = WireLog::keepBytes);

private:
    void openFile();             // queue only
    void closeFile();            // queue only
    void pruneFile(const QDateTime &now, bool reopen); // queue only
    void writeLine(const QByteArray &bytes, const QDateTime &at); // queue only
    void rotateIfNeeded();       // queue only
    void emptyRing();            // under m_lock

    const QString m_filePath;
    QSettings *const m_defaults;

    mutable QMutex m_lock; // guards the fields below
    bool m_isOn = false;
    QStringList m_ring;
    qint64 m_lineCount = 0;
    qint64 m_ringStart = 0; // the count just before the ring's first line
    int m_volumeGets = 0;
    int m_volumeSets = 0;
    QDateTime m_volumeFlushAt;

    // Touched only on the queue.
    std::unique_ptr<QFile> m_handle;
    QString m_prunedDay;

    std::unique_ptr<SerialQueue> m_queue; // last: drained before the fields above go
};
