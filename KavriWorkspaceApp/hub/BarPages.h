#pragma once

// The hub of the companion pages on the bar: one feed per page, the data server's routes
// and the configuration pushed to the companion apps. Created with the model; it starts
// nothing until the data server starts it.
//
// Model members held here: barPages (this object), linearKey, aisstreamKey,
// whiskystatsKey, linearError, claudeWatchTask, barDataTask, barDataURL, barDataError.

#include "core/StateTypes.h"
#include "foundation/CancelToken.h"
#include "foundation/WakeSignal.h"

#include <QByteArray>
#include <QObject>

#include <optional>

class AppSettings;
struct AreaContext;

class BarPages : public QObject
{
    Q_OBJECT
public:
    Q_PROPERTY(QString linearKey READ linearKey NOTIFY linearKeyChanged)
    Q_PROPERTY(QString aisstreamKey READ aisstreamKey NOTIFY aisstreamKeyChanged)
    Q_PROPERTY(QString whiskystatsKey READ whiskystatsKey NOTIFY whiskystatsKeyChanged)
    Q_PROPERTY(OptionalText linearError READ linearError NOTIFY linearErrorChanged)
    Q_PROPERTY(OptionalText barDataURL READ barDataURL NOTIFY barDataURLChanged)
    Q_PROPERTY(OptionalText barDataError READ barDataError NOTIFY barDataErrorChanged)

    // Reads the three keys from the secret store. A change of the selected bar sends the
    // configuration again.
    explicit BarPages(const AreaContext &context, QObject *parent = nullptr);
    ~BarPages() override;

    // ---- State

    const QString &linearKey() const { return m_linearKey; }
    const QString &aisstreamKey() const { return m_aisstreamKey; }
    const QString &whiskystatsKey() const { return m_whiskystatsKey; }
    const OptionalText &linearError() const { return m_linearError; }
    const OptionalText &barDataURL() const { return m_barDataURL; }
    const OptionalText &barDataError() const { return m_barDataError; }

    // A setter stores and announces a value that differs; every assignment of a key also
    // saves it as a secret (debounced).
    void setLinearKey(const QString &value);
    void setAisstreamKey(const QString &value);
    void setWhiskystatsKey(const QString &value);
    void setLinearError(const OptionalText &value);
    void setBarDataURL(const OptionalText &value);
    void setBarDataError(const OptionalText &value);

    // Wakes the feeds when the bar fetches a page.
    WakeSignal &hits() { return m_hits; }
    // Wakes the configuration loop for a pass at once.
    WakeSignal &configWake() { return m_configWake; }
    // The configuration document last sent to the companion apps; none sends it again.
    const std::optional<QByteArray> &pushedConfig() const { return m_pushedConfig; }
    void setPushedConfig(std::optional<QByteArray> document) { m_pushedConfig = std::move(document); }
    // Forgets what was sent and wakes the configuration loop: everything goes out again now.
    void pushConfigAgain();

    // ---- Operations

    // Watches Claude Code's sessions for one waiting for the user.
    void startClaudeWatch(AppSettings *settings);
    // Starts the local data server for the companion apps and its beacon.
    void startBarDataServer(AppSettings *settings);
    // Ends the Claude Code watch and the data server's loop.
    void stop();

Q_SIGNALS:
    void linearKeyChanged();
    void aisstreamKeyChanged();
    void whiskystatsKeyChanged();
    void linearErrorChanged();
    void barDataURLChanged();
    void barDataErrorChanged();

private:
    // Saves a key as a secret and announces it when it changed.
    void assignKey(QString &member, const QString &value, const QString &name, void (BarPages::*changed)());

    const AreaContext &m_context;
    WakeSignal m_hits;
    WakeSignal m_configWake;
    std::optional<QByteArray> m_pushedConfig;
    LoopHandle m_claudeWatchTask;
    LoopHandle m_barDataTask;

    QString m_linearKey;
    QString m_aisstreamKey;
    QString m_whiskystatsKey;
    OptionalText m_linearError;
    OptionalText m_barDataURL;
    OptionalText m_barDataError;
};
