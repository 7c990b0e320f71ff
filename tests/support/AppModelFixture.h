#pragma once

#include "core/AppModel.h"
#include "foundation/BarIoThread.h"
#include "core/MacAudio.h"
#include "support/MemorySecretStore.h"
#include "foundation/Store.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

// What a test needs around a real AppModel: a store of its own over a temporary folder
// with secrets in memory, user defaults in a temporary file, a bar I/O thread, discovery
// aimed at loopback and the control and upload ports of a fake bar.
class AppModelFixture
{
public:
    AppModelFixture();
    ~AppModelFixture();

    // Records a paired bar (and its token, unless empty) as pairing would have.
    void addPairedBar(const QString &serial, const QString &name, const QString &ip,
                      const std::optional<QString> &pin, const QString &token);
    // Points discovery at a responder on loopback (listen sends only there).
    void aimDiscoveryAt(quint16 port);
    // The model's control and upload ports (a fake bar's).
    void setBarPorts(quint16 controlPort, quint16 uploadPort = 0);

    AppModel::Environment environment() const;
    // Creates the model; its creation selects the first paired bar and starts the link.
    AppModel &makeModel();
    AppModel &model() { return *m_model; }
    bool hasModel() const { return m_model != nullptr; }

    QTemporaryDir folder;
    std::shared_ptr<MemorySecretStore> secrets;
    std::unique_ptr<Store> store;
    std::unique_ptr<QSettings> defaults;
    BarIoThread barIo;
    AppModel::Environment overrides; // fields set here win over the fixture's own

private:
    // This computer's sound in memory, unless a test gives its own: a model never reaches
    // the real output device in a test.
    std::unique_ptr<MacAudio> m_audio;
    Discovery::Options m_discovery;
    quint16 m_controlPort = 0;
    quint16 m_uploadPort = 0;
    std::unique_ptr<AppModel> m_model;
};
