#pragma once

#include <QObject>

// What the model tells every area at once. The model emits; areas connect to what concerns
// them. Main thread only.
class AreaSignals : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // Another bar (or none) is selected; the model has already restarted the link.
    void selectionChanged();
    // The services were handed their settings: AreaContext::settings holds them from now on.
    void settingsArrived();
};
