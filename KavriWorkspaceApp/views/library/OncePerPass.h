#pragma once

#include <QObject>

#include <functional>

// Folds a burst of requests into one call: request() as often as a pass of the event loop
// brings changes (a refresh publishes hundreds of statuses); `run` follows once, queued
// behind them. Nothing runs after the owner is gone.
class OncePerPass : public QObject
{
    Q_OBJECT
public:
    explicit OncePerPass(std::function<void()> run, QObject *parent = nullptr);

    void request();
    bool isPending() const { return m_pending; }

private:
    std::function<void()> m_run;
    bool m_pending = false;
};
