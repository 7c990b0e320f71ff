#pragma once

#include "foundation/WakeSignal.h"

#include <QByteArray>
#include <QObject>

#include <optional>

// The hub of the companion pages on the bar: one feed per page, the data server's routes
// and the configuration pushed to the companion apps. Created with the model; it starts
// nothing until the data server starts it.
class BarPages : public QObject
{
    Q_OBJECT
public:
    explicit BarPages(QObject *parent = nullptr);

    // Wakes the feeds when the bar fetches a page.
    WakeSignal &hits() { return m_hits; }
    // Wakes the configuration loop for a pass at once.
    WakeSignal &configWake() { return m_configWake; }
    // The configuration document last sent to the companion apps; none sends it again.
    const std::optional<QByteArray> &pushedConfig() const { return m_pushedConfig; }
    void setPushedConfig(std::optional<QByteArray> document) { m_pushedConfig = std::move(document); }

private:
    WakeSignal m_hits;
    WakeSignal m_configWake;
    std::optional<QByteArray> m_pushedConfig;
};
