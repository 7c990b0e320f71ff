#include "maintenance/DoctorScene.h"

#include "core/MacAudio.h"
#include "maintenance/Doctor.h"
#include "protocol/Proto.h"
#include "protocol/UploadDiag.h"
#include "support/AppModelTestAccess.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestCertificates.h"

#include <QJsonArray>
#include <QTest>

#include <stdexcept>

namespace {
QString doctorSceneStateWord(DoctorItem::State state)
{
    return DoctorItem::reportLabel(state).trimmed().toLower();
}
} // namespace

DoctorScene::DoctorScene(Pairing pairing)
{
    bar.servePropertyTable();
    fixture.setBarPorts(pairing == Pairing::closedPort ? LoopbackHttpStub::closedPort() : bar.port());
    if (pairing != Pairing::none) {
        const QString pin = pairing == Pairing::otherPin ? TestCertificates::barB().fingerprint : bar.identity().fingerprint;
        fixture.addPairedBar(QString::fromLatin1(serial), QStringLiteral("Desk bar"), QStringLiteral("127.0.0.1"), pin,
                             pairing == Pairing::noToken ? QString() : bar.token());
    }
    fixture.overrides.doctor.resolveWeather = [this](AppSettings *, bool) -> QCoro::Task<OpenMeteo::Now> {
        if (!weather)
            throw std::runtime_error("no place");
        co_return *weather;
    };
    fixture.overrides.doctor.confirmPairAgain = [this](const QString &pinned, const QString &presented,
                                                       std::function<void(bool)> answer) {
        pairAgainQuestions.append({pinned, presented});
        answer(pairAgainAnswer);
    };
    setPages(QList<std::pair<QString, QString>>{}); // answered at once unless a test says otherwise
    m_settings = std::make_unique<AppSettings>(SettingsSecrets::fromStore(*fixture.store), m_folder.path());
    UploadDiag::shared().setLast(QString());
}

DoctorScene::~DoctorScene() { UploadDiag::shared().setLast(QString()); }

AppModel &DoctorScene::model()
{
    if (!fixture.hasModel()) {
        fixture.makeModel().setServiceSettings(m_settings.get());
        // The doctor reads the link's state; the tests set it.
        fixture.model().stopLink();
        // The sound output is read on its own thread; the lines and the report name it.
        [this] { QTRY_VERIFY(!fixture.model().audio().name().isEmpty()); }();
    }
    return fixture.model();
}

void DoctorScene::setPages(const std::optional<QList<std::pair<QString, QString>>> &pages)
{
    if (!pages) {
        bar.answer(Proto::actSceneDependsProfile, {{QStringLiteral("code"), 500}});
        return;
    }
    QJsonArray list;
    for (const auto &[id, name] : *pages)
        list.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}});
    bar.answer(Proto::actSceneDependsProfile, {{QStringLiteral("data"), list}});
}

void DoctorScene::attach(const QList<AttachedModule> &modules) { AppModelTestAccess::setModules(model(), modules); }

AttachedModule DoctorScene::module(const QString &type, const QString &serial, bool online)
{
    AttachedModule m;
    m.deviceId = type == u"VIVO_CUBE" ? QStringLiteral("256") : QStringLiteral("1");
    m.name = type;
    m.type = type;
    m.online = online;
    m.serial = serial;
    return m;
}

QString DoctorScene::row(const DoctorItem &item)
{
    return QStringList{item.group, item.name, doctorSceneStateWord(item.state), item.detail,
                       item.action ? item.action->title : QString()}
        .join(QLatin1Char('|'));
}

QStringList DoctorScene::rows()
{
    Doctor &doctor = model().doctor();
    doctor.runDoctor();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!doctor.doctorRunning(), 20000); }();
    QStringList out;
    for (const DoctorItem &item : doctor.doctorItems())
        out << row(item);
    return out;
}

QStringList DoctorScene::rows(const QString &group)
{
    QStringList out;
    for (const QString &line : rows()) {
        if (line.startsWith(group + QLatin1Char('|')))
            out << line;
    }
    return out;
}
