/*
 * Provides shared helpers for the bar tests. Some build JSON: discovery replies, module endpoints
 * and arrays. Others build found bars, set up a fake bar to answer module scans, read the activity
 * log, and wait for conditions. Scene builds its fixture, points it at its own fake bar and
 * discovery responder, and can then record bar A as paired. The constructor sets up the fixture
 * before any model is made, so a model from Scene::model() talks only to these fakes.
 */
#include "core/model/BarScene.h"

#include "protocol/Proto.h"
#include "foundation/SecretAccount.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace BarScene {

namespace {
// The upper limit, in milliseconds, that settles waits, which makes linkUp and VERIFY_LINK_UP give
// up after 15 s.
constexpr int patienceMs = 15000;
}

QByteArray discoveryReply(const QString &serial, const QString &name, const QString &ip)
{
    const QJsonObject reply{{"serialNo", serial}, {"name", name}, {"ver", "2.1"}, {"tcpPort", 7431}, {"ip", ip}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

DiveVez foundBar(const QString &name, const QString &serial)
{
    // Uses the loopback address and port 5555, which pairing ignores.
    return DiveVez(serial, QStringLiteral("2.1"), loopback, name, 5555);
}

QJsonObject endpoint(const QString &serial, const QString &name, const QString &type)
{
    return {{"serialNumber", serial}, {"uid", serial}, {"name", name}, {"productId", type}, {"online", true}};
}

QByteArray arrayBytes(const QList<QJsonObject> &objects)
{
    QJsonArray array;
    for (const QJsonObject &object : objects)
        array.append(object);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

void serveModules(FakeBar &bar, const QList<QJsonObject> &endpoints)
{
    // The handler answers only a scan whose data is "can", and it sends one replay frame for each
    // endpoint, in list order.
    bar.on(Proto::actModuleStartDiscovery, [endpoints](FakeBarConnection &connection, const QJsonObject &frame) {
        if (frame.value("data").toString() != QLatin1String("can"))
            return;
        for (const QJsonObject &found : endpoints)
            connection.sendJson({{"act", Proto::actModuleDiscoveryReplay}, {"data", found}});
    });
    // The bar acknowledges gateway configuration frames as well.
    bar.answer(Proto::actSetGatewayConfig);
}

QStringList reports(const AppModel &model)
{
    QStringList texts;
    // The model's log lists the newest entry first, so prepending each entry turns the list around
    // to oldest first.
    for (const AppModel::LogEntry &entry : model.log())
        texts.prepend(entry.text);
    return texts;
}

bool settles(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, patienceMs);
}

bool linkUp(AppModel &model)
{
    return settles([&] { return model.link().kind == DiveVezLink::State::Kind::connected; });
}

Scene::Scene()
{
    // Pointing the bar ports at the fake bar makes the model's control connections land on it.
    fixture.setBarPorts(bar.port());
    fixture.aimDiscoveryAt(discovery.port());
}

void Scene::pairBar(const QString &ip, const std::optional<QString> &pin, const QString &token, const QString &name)
{
    fixture.addPairedBar(serialA, name, ip, pin, token);
}

std::optional<QString> Scene::storedToken() const
{
    // Reads the token stored under bar A's token account without going through the model.
    return fixture.secrets->peek(SecretAccount::barToken(serialA));
}

} // namespace BarScene
