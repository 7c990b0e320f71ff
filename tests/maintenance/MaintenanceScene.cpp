/*
 * Builds a maintenance test scene from a fixture, a fake adb and, when asked, a fake bar. The
 * constructor sets the fixture's bar ports, its paired bar, its adb candidates and its
 * local-address lookup. model() then creates the model lazily on the first call, so every one of
 * these is in place before the model exists. reaching() picks constructor options and scripts the
 * fake adb's answers, and calls() shortens what the adb was asked.
 */
#include "maintenance/MaintenanceScene.h"

#include "support/AppModelTestAccess.h"

MaintenanceScene::MaintenanceScene(Bar selected, Tool tool, Link link)
{
    // Only the fake bar supplies a real fingerprint and token; without it the paired bar gets no
    // fingerprint and a placeholder token.
    if (link == Link::fakeBar) {
        bar = std::make_unique<FakeBar>();
        fixture.setBarPorts(bar->port());
    }
    if (selected == Bar::selected) {
        fixture.addPairedBar(QString::fromLatin1(serial), QStringLiteral("Desk bar"), QString::fromLatin1(ip),
                             bar ? std::optional<QString>(bar->identity().fingerprint) : std::nullopt,
                             bar ? bar->token() : QStringLiteral("token"));
    }
    // Tool::missing lists only a missing/adb path under the fake's folder instead of the fake
    // itself.
    fixture.overrides.maintenance.adbCandidates = {tool == Tool::fake ? adb.path() : adb.folder() + QStringLiteral("/missing/adb")};
    // Captures this, so each lookup returns the current m_local and ignores its argument;
    // setLocalAddress changes later answers.
    fixture.overrides.maintenance.localAddress = [this](const QString &) { return m_local; };
}

std::unique_ptr<MaintenanceScene> MaintenanceScene::reaching(Reach reach)
{
    auto scene = std::make_unique<MaintenanceScene>(reach == Reach::noBar ? Bar::none : Bar::selected,
                                                    reach == Reach::noTool ? Tool::missing : Tool::fake);
    // noBar and noTool leave the adb unscripted.
    if (reach == Reach::connects)
        scene->adb.healthyBar(QString::fromLatin1(ip));
    else if (reach == Reach::refuses)
        scene->adb.print(QStringLiteral("connect *"), "failed to connect to '127.0.0.1:5555': Connection refused\n");
    return scene;
}

AppModel &MaintenanceScene::model()
{
    if (!fixture.hasModel())
        fixture.makeModel();
    return fixture.model();
}

void MaintenanceScene::attachCube()
{
    AppModelTestAccess::attachCube(model(), QString::fromLatin1(cubeSerial));
}

QStringList MaintenanceScene::calls() const
{
    QStringList out;
    for (const QStringList &arguments : adb.argumentLists()) {
        // For example, ["-s", "X", "shell", "ls"] becomes "ls".
        if (arguments.value(0) == u"connect")
            out.append(QStringLiteral("connect"));
        else if (arguments.size() == 4 && arguments.value(2) == u"shell")
            out.append(arguments.value(3));
        else if (arguments.size() == 3 && arguments.value(2) == u"get-state")
            out.append(QStringLiteral("get-state"));
        else
            out.append(arguments.join(u' '));
    }
    return out;
}
