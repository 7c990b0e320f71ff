#include "app/AppFixture.h"

#include <QTest>

#include "core/SettingsSecrets.h"
#include "core/shared/UserDefaults.h"

#include <QApplication>
#include <QSettings>
#include <QWidget>

AppFixture::AppFixture() = default;

AppFixture::~AppFixture()
{
    if (m_delegate && m_delegate->hasModel())
        (void)QTest::qWaitFor([this] { return !m_delegate->model().isScanning(); }, 5000);
    closeAllWindows();
    m_app.reset();
    m_delegate.reset();
    forgetPresence();
}

void AppFixture::storePresence(const QString &raw)
{
    UserDefaults::setString(QStringLiteral("macPresence"), raw);
}

void AppFixture::forgetPresence()
{
    QSettings(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac")).remove(QStringLiteral("macPresence"));
}

AppDelegate &AppFixture::delegate()
{
    if (!m_delegate) {
        AppDelegate::Environment env;
        env.makeModel = [this] { return std::make_unique<AppModel>(models.environment()); };
        env.makeSettings = [this] {
            SettingsSecrets secrets;
            secrets.loadAccuWeatherKey = [] { return std::optional<QString>(); };
            secrets.saveAccuWeatherKey = [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; };
            return std::make_unique<AppSettings>(secrets, settingsFolder.path());
        };
        env.ensurePowerState = [this] { ++powerStateCreations; };
        env.trayAvailable = [this] { return trayAvailable; };
        m_delegate = std::make_unique<AppDelegate>(env);
    }
    return *m_delegate;
}

KavriWorkspaceApp &AppFixture::launch(const QStringList &arguments)
{
    m_app = std::make_unique<KavriWorkspaceApp>(delegate());
    m_app->setDefaultsSetAside(defaultsSetAside);
    m_app->launch(QStringList{QStringLiteral("/usr/bin/quillmor")} + arguments);
    return *m_app;
}

void closeAllWindows()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow()) {
            widget->close();
            widget->deleteLater();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
