#pragma once

#include "core/AppModel.h"
#include "maintenance/MaintenanceArea.h"
#include "support/AppModelFixture.h"
#include "support/FakeAdb.h"
#include "support/FakeBar.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A model whose selected bar is at 127.0.0.1 with the fake adb as its tool and this
// computer at 10.0.0.5 toward it. Without the fake bar the link finds nobody there and
// stays down; with it the link connects.
class MaintenanceScene
{
public:
    static constexpr auto serial = "BAR00001";
    static constexpr auto ip = "127.0.0.1";
    static constexpr auto cubeSerial = "CUBE0001";

    enum class Bar { selected, none };
    enum class Tool { fake, missing };
    enum class Link { down, fakeBar };
    explicit MaintenanceScene(Bar bar = Bar::selected, Tool tool = Tool::fake, Link link = Link::down);
    // A scene whose selected bar takes the debug bridge, refuses it, or is missing, or whose
    // tool is.
    enum class Reach { connects, refuses, noBar, noTool };
    static std::unique_ptr<MaintenanceScene> reaching(Reach reach);

    AppModel &model();
    MaintenanceArea &area() { return model().maintenance(); }
    // This computer's address toward the bar as the area sees it (none: unknown).
    void setLocalAddress(std::optional<QString> address) { m_local = std::move(address); }
    // A picture cube in the selected bar's module list.
    void attachCube();
    QString statusLine() { return model().statusLine(); }
    // The calls to the fake adb in short: "connect", "get-state", the shell command line,
    // or the arguments joined.
    QStringList calls() const;

    std::unique_ptr<FakeBar> bar; // with Link::fakeBar
    FakeAdb adb;
    AppModelFixture fixture;

private:
    std::optional<QString> m_local = QStringLiteral("10.0.0.5");
};
