#pragma once

#include "support/AppModelFixture.h"
#include "support/FakeBar.h"
#include "support/FakeBarDiscovery.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

// A model beside a fake bar and a discovery responder on loopback, for the tests of
// finding, pairing and forgetting bars and of the module list.
namespace BarScene {

inline const QString serialA = QStringLiteral("BAR00001");
inline const QString loopback = QStringLiteral("127.0.0.1");

// One bar's answer to a discovery request.
QByteArray discoveryReply(const QString &serial, const QString &name, const QString &ip = loopback);
// A bar as the connect view hands it over; its discovery port is never used for pairing.
DiveVez foundBar(const QString &name, const QString &serial = serialA);
// A module as the bar's gateway reports it.
QJsonObject endpoint(const QString &serial, const QString &name, const QString &type);
QByteArray arrayBytes(const QList<QJsonObject> &objects);
// The bar's modules answer every scan on their gateway, and the bar takes the configuration.
void serveModules(FakeBar &bar, const QList<QJsonObject> &endpoints);
// The reports of the activity log (the wire log must be on), oldest first.
QStringList reports(const AppModel &model);
// Turns the event loop until the condition holds; false after 15 s.
bool settles(const std::function<bool()> &condition);
bool linkUp(AppModel &model);

struct Scene {
    AppModelFixture fixture;
    FakeBar bar;
    FakeBarDiscovery discovery;

    Scene();
    // Records bar A as paired (with its token, unless empty).
    void pairBar(const QString &ip, const std::optional<QString> &pin, const QString &token,
                 const QString &name = QStringLiteral("Kitchen"));
    AppModel &model() { return fixture.makeModel(); }
    std::optional<QString> storedToken() const;
};

} // namespace BarScene

#define VERIFY_LINK_UP(model) QVERIFY(BarScene::linkUp(model))
