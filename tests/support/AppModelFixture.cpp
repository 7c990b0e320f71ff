#include "support/AppModelFixture.h"

#include "support/MemoryAudioOutput.h"
#include "foundation/SecretAccount.h"

#include <QDir>
#include <QHostAddress>
#include <QTest>

#include <stdexcept>

AppModelFixture::AppModelFixture()
    : secrets(std::make_shared<MemorySecretStore>())
    , m_audio(std::make_unique<MacAudio>(std::make_unique<MemoryAudioOutput>(
          AudioOutput::Device{QStringLiteral("memory"), QStringLiteral("Speakers"), 50, false})))
{
    store = std::make_unique<Store>(folder.path() + QStringLiteral("/app"), secrets);
    defaults = std::make_unique<QSettings>(folder.path() + QStringLiteral("/defaults.ini"), QSettings::IniFormat);
    // Nothing leaves loopback, even before a test aims discovery somewhere.
    m_discovery.localAddress = QHostAddress(QHostAddress::LocalHost);
    m_discovery.targets = QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
    m_discovery.listenPort = 0;
    m_discovery.targetPort = 9; // discard: nobody answers until a test aims discovery
}

AppModelFixture::~AppModelFixture()
{
    // A scan or module search still running (the connect view scans when it opens, a
    // pairing searches for modules) is let finish, so nothing is left waiting on the bar
    // I/O thread or a socket when the test program ends.
    if (m_model && !QTest::qWaitFor([this] { return !m_model->isScanning() && !m_model->isWorking(); }, 20000))
        qWarning("AppModelFixture: a scan or module search was still running after 20 s");
    m_model.reset();
}

void AppModelFixture::addPairedBar(const QString &serial, const QString &name, const QString &ip,
                                   const std::optional<QString> &pin, const QString &token)
{
    store->upsert(serial, name, ip, pin);
    if (!token.isEmpty())
        store->setSecret(token, SecretAccount::barToken(serial), false);
}

void AppModelFixture::aimDiscoveryAt(quint16 port)
{
    m_discovery.targetPort = port;
}

void AppModelFixture::setBarPorts(quint16 controlPort, quint16 uploadPort)
{
    m_controlPort = controlPort;
    m_uploadPort = uploadPort;
}

AppModel::Environment AppModelFixture::environment() const
{
    AppModel::Environment env = overrides;
    if (!env.store)
        env.store = store.get();
    env.defaults = defaults.get();
    env.barIo = const_cast<BarIoThread *>(&barIo);
    env.discovery = m_discovery;
    if (m_controlPort)
        env.controlPort = m_controlPort;
    if (m_uploadPort)
        env.uploadPort = m_uploadPort;
    if (!env.audio)
        env.audio = m_audio.get();
    if (!env.diskUsedPercent)
        env.diskUsedPercent = [] { return 42; };
    if (!env.runMusicScript)
        env.runMusicScript = [](const QString &) {};
    if (!env.confirmBrowser)
        env.confirmBrowser = [](const QString &, const QString &, std::function<void(bool)> answer) { answer(false); };
    if (!env.openUrl)
        env.openUrl = [](const QUrl &) { return true; };
    // No test asks the user before pairing again, nor looks the weather up on the network.
    if (!env.doctor.confirmPairAgain)
        env.doctor.confirmPairAgain = [](const QString &, const QString &, std::function<void(bool)> answer) { answer(false); };
    if (!env.doctor.resolveWeather) {
        env.doctor.resolveWeather = [](AppSettings *, bool) -> QCoro::Task<OpenMeteo::Now> {
            throw std::runtime_error("no weather in tests");
            co_return OpenMeteo::Now();
        };
    }
    // No test reaches the real adb: a model given no tool of its own finds none, in either
    // area that looks for it.
    if (env.maintenance.adbCandidates.isEmpty())
        env.maintenance.adbCandidates = {folder.filePath(QStringLiteral("no-adb"))};
    if (env.software.adbCandidates.isEmpty())
        env.software.adbCandidates = {folder.filePath(QStringLiteral("no-adb"))};
    return env;
}

AppModel &AppModelFixture::makeModel()
{
    m_model = std::make_unique<AppModel>(environment());
    return *m_model;
}
