#pragma once

#include "core/AppModel.h"
#include "software/SoftwareArea.h"
#include "support/AppModelFixture.h"
#include "support/FakeAdb.h"
#include "support/FakeBar.h"
#include "support/LoopbackHttpStub.h"

#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <memory>

// A model whose selected bar is a fake bar on 127.0.0.1 that keeps an app store of its own
// (statuses, the app list, the screensaver setting), a catalogue stub on loopback, the
// fake adb as the tool, and folders of its own for companion APKs and vendor downloads.
class SoftwareScene
{
public:
    static constexpr auto serial = "BAR00001";
    static constexpr auto ip = "127.0.0.1";
    static inline const QString appsPath = QStringLiteral("/api/v1/base-service/pub/apps/100/fetchListV2");
    static inline const QString screensaversPath = QStringLiteral("/api/v1/base-service/pub/apps/101/fetchListV2");

    SoftwareScene();

    AppModel &model();
    SoftwareArea &area() { return model().software(); }

    // The catalogues: entries as {"application", "versionCode", "versionName"} objects.
    void catalogue(const QString &path, const QList<QJsonObject> &entries, int status = 200);
    static QJsonObject entry(const QString &package, qint64 code, const QString &name = {});
    // The bar's side.
    void setStatus(const QString &package, bool installed, qint64 code, const QString &name = {});
    // What an install request of `package` leaves on the bar.
    void onInstall(const QString &package, qint64 code, const QString &name);
    QList<QJsonObject> appList;
    QJsonObject screensaver{{QStringLiteral("featureEnabled"), false}, {QStringLiteral("lockTime"), QStringLiteral("TIME_1MIN")}, {QStringLiteral("ver"), 2}};
    bool refuseRemoval = false;

    // Requests of act 30600 of one type (0 status, 1 install, 2 removal).
    int appRequests(int type) const;
    QList<QJsonObject> screensaverWrites() const;

    FakeBar bar;
    LoopbackHttpStub catalogueStub;
    FakeAdb adb;
    QTemporaryDir folders;
    AppModelFixture fixture;

private:
    QMap<QString, QJsonObject> m_statuses;
    QMap<QString, QJsonObject> m_installs;
};
