#pragma once

#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "maintenance/DoctorItem.h"
#include "support/AppModelFixture.h"
#include "support/FakeBar.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A model with one paired bar, "Desk bar", served by a fake bar that answers module
// properties from its table, its link stopped, the settings in a folder of their own and
// the weather stubbed. rows() runs the doctor and gives its lines as
// "group|name|state|detail|repair".
class DoctorScene
{
public:
    static constexpr auto serial = "BAR00001";
    static constexpr auto cubeSerial = "CUBE0001";
    static constexpr auto senseSerial = "SENSE001";

    enum class Pairing { token, noToken, otherPin, none, closedPort };
    explicit DoctorScene(Pairing pairing = Pairing::token);
    ~DoctorScene();

    AppModel &model();
    AppSettings &settings() { return *m_settings; }
    QString settingsFolder() const { return m_folder.path(); }
    // The bar's page list (empty unless set): id and name pairs; none: the bar refuses.
    void setPages(const std::optional<QList<std::pair<QString, QString>>> &pages);
    void attach(const QList<AttachedModule> &modules);
    static AttachedModule module(const QString &type, const QString &serial, bool online = true);

    // Runs the doctor to its end.
    QStringList rows();
    static QString row(const DoctorItem &item);
    // The lines of `group` only.
    QStringList rows(const QString &group);

    std::optional<OpenMeteo::Now> weather; // none: the lookup fails
    QList<std::pair<QString, QString>> pairAgainQuestions; // pinned, presented
    bool pairAgainAnswer = false;
    FakeBar bar;
    AppModelFixture fixture;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<AppSettings> m_settings;
};
