// Finding bars, adding one by address, pairing and forgetting, confirming a bar's new
// address, and the list of modules attached to the selected bar.
//
// The network work runs in tasks the model starts and does not keep: discovery on the main
// thread (its sockets are event-driven), the bar clients and sessions on the bar I/O thread.
// Each task holds the model weakly and stops when the model is gone.
//
// Names and addresses from the network are joined into the reports as they are, never used
// as a format string.
#include "core/AppModel.h"

#include "protocol/BarAddress.h"
#include "protocol/DiderOroError.h"
#include "protocol/DiveVezClient.h"
#include "protocol/FriendlyError.h"
#include "foundation/OnBarThread.h"
#include "foundation/SecretAccount.h"
#include "foundation/SecretStore.h"
#include "foundation/TextTrim.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <functional>

namespace {

// A bar's name, or its serial when it has none.
QString labelOf(const DiveVez &bar)
{
    return bar.name.isEmpty() ? bar.serialNo : bar.name;
}

// "1 module", "2 modules".
QString counted(qsizetype count, const QString &noun)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

// What a bar added by address that did not answer is kept as, so it can still be paired.
DiveVez manualEntry(const QString &address)
{
    return DiveVez(QStringLiteral("manual-") + address, QString(), address, address, Proto::controlPort);
}

bool containsSerial(const QList<DiveVez> &bars, const QString &serial)
{
    return std::any_of(bars.begin(), bars.end(), [&](const DiveVez &bar) { return bar.serialNo == serial; });
}

// The serial a module record is known by: "serialNumber", else "serialNo", else empty.
QString moduleSerial(const QJsonObject &module)
{
    for (const char *key : {"serialNumber", "serialNo"}) {
        if (const QJsonValue value = module.value(QLatin1String(key)); value.isString())
            return value.toString();
    }
    return QString();
}

// The objects of a JSON array that holds objects only; none for anything else.
std::optional<QList<QJsonObject>> objectArray(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return std::nullopt;
    QList<QJsonObject> objects;
    for (const QJsonValue &item : document.array()) {
        if (!item.isObject())
            return std::nullopt;
        objects.append(item.toObject());
    }
    return objects;
}

// What the module search starts from: the cached endpoints as stored, then every module
// remembered for the bar that they do not already hold.
QByteArray priorEndpoints(const std::optional<QByteArray> &cached, const QMap<QString, QJsonObject> &remembered)
{
    const QList<QJsonObject> endpoints = cached ? objectArray(*cached).value_or(QList<QJsonObject>()) : QList<QJsonObject>();
    QJsonArray document;
    QSet<QString> serials;
    for (const QJsonObject &endpoint : endpoints) {
        document.append(endpoint);
        serials.insert(moduleSerial(endpoint));
    }
    for (const QJsonObject &module : remembered) {
        if (!serials.contains(moduleSerial(module)))
            document.append(module);
    }
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

bool samePin(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->compare(*b, Qt::CaseInsensitive) == 0;
}

struct PairingOutcome {
    QString token;
    std::optional<QString> certSHA256;
};

// One connection without a pin, the pairing request and the wait for the user's approval
// on the bar. Runs on the bar I/O thread; the client is closed however it ends.
QCoro::Task<PairingOutcome> pairOnBar(QString host, quint16 port)
{
    std::unique_ptr<DiveVezClient, DiveVezClient::CloseLater> client(new DiveVezClient(host, std::nullopt, port));
    auto connecting = client->connect();
    co_await std::move(connecting);
    auto asking = client->pair(AppModel::clientName, AppModel::pairingWindow);
    PairingOutcome outcome;
    outcome.token = co_await std::move(asking);
    outcome.certSHA256 = client->presentedCertSHA256();
    client->close();
    co_return outcome;
}

} // namespace

// Keeps what a pairing gave: the token, the bar with its certificate pin, the selection.
void AppModel::adoptPairing(const DiveVez &bar, const QString &label, const QString &token,
                            const std::optional<QString> &certSHA256, WorkHold hold)
{
    const SecretAccount slot = SecretAccount::barToken(bar.serialNo);
    const bool wasSelected = m_selectedSerial == bar.serialNo;
    const bool credentialsChanged = m_store->secret(slot) != std::optional<QString>(token)
        || !samePin(m_store->certPin(bar.serialNo), certSHA256);

    // A refused write still leaves the token in the store's memory, so the bar works until
    // Quillmor quits; the report asks for a new pairing so it also works after that.
    const int status = m_store->setSecret(token, slot, false);
    m_store->upsert(bar.serialNo, label, bar.ip, certSHA256);
    setPaired(m_store->pairedDiveVezs());
    setSelectedSerial(bar.serialNo);
    // The selection rule restarts the link only for another bar; the selected bar's link
    // still runs with the old token or pin.
    if (wasSelected && credentialsChanged)
        startLink();
    if (status == 0) {
        say(QStringLiteral("Paired with ") + label + QStringLiteral(". Certificate pinned."));
    } else {
        say(QStringLiteral("Paired with ") + label + QStringLiteral(", but the token could not be stored (")
            + m_store->secrets().kind() + QStringLiteral(" status ") + QString::number(status)
            + QStringLiteral(") — pair again."));
    }
    setPairingPrompt(std::nullopt);
    setPairingStartedAt(std::nullopt);
    hold.release();
    setNav(NavItem::diveVezPage);
    // The module search would replace the warning on the status line; the next pairing
    // runs it.
    if (status == 0)
        refreshModules();
}

void AppModel::scan()
{
    if (m_isScanning)
        return;
    setLastFailure(std::nullopt);
    setIsScanning(true);
    setScanStartedAt(Timing::now());
    setAddressChecks({}); // a move may be tested again
    say(QStringLiteral("Looking for DiveVezs on your network…"));

    [](QPointer<AppModel> self, Discovery::Options options) -> QCoro::Task<> {
        auto listening = Discovery::listen(scanSeconds, options);
        const QList<DiveVez> found = co_await std::move(listening);
        if (!self)
            co_return;
        self->m_addedByAddress.clear(); // the search's list replaces them
        self->setDiscovered(found);
        self->setIsScanning(false);
        self->setScanStartedAt(std::nullopt);
        if (found.isEmpty())
            self->sayFailure(QStringLiteral("No DiveVezs found. Make sure the bar and this computer are on the same Wi-Fi, then look again."));
        else
            self->say(QStringLiteral("Found ") + counted(found.size(), QStringLiteral("DiveVez")) + u'.');
        for (const DiveVez &bar : found)
            self->checkMovedAddress(bar);
    }(this, m_env.discovery);
}

void AppModel::addDiveVez(const QString &byIP)
{
    const QString address = TextTrim::spacesAndTabs(byIP);
    if (address.isEmpty())
        return;
    setLastFailure(std::nullopt);
    // Refused before anything is listed or stored; the sheet stays open.
    if (const std::optional<QString> refusal = BarAddress::refusal(address)) {
        sayFailure(*refusal);
        return;
    }
    setShowingAddIP(false);
    say(QStringLiteral("Probing ") + address + QStringLiteral("…"));

    [](QPointer<AppModel> self, QString address, Discovery::Options options) -> QCoro::Task<> {
        auto probing = Discovery::probe(address, probeSeconds, options);
        const std::optional<DiveVez> answered = co_await std::move(probing);
        if (!self)
            co_return;
        const DiveVez bar = answered.value_or(manualEntry(address));
        const bool added = !containsSerial(self->m_discovered, bar.serialNo);
        if (added) {
            self->m_addedByAddress.insert(bar.serialNo);
            self->setDiscovered(QList<DiveVez>(self->m_discovered) << bar);
        }
        // A paired bar gets no Pair button in the list, so the sentence does not offer one.
        const bool paired = std::any_of(self->m_paired.cbegin(), self->m_paired.cend(),
                                        [&](const Store::PairedDiveVez &p) { return p.serialNo == bar.serialNo; });
        if (answered && paired)
            self->say(QStringLiteral("Found ") + labelOf(bar) + QStringLiteral(" at ") + address
                      + QStringLiteral(". It is already paired with this computer."));
        else if (answered)
            self->say(QStringLiteral("Found ") + labelOf(bar) + QStringLiteral(" at ") + address + QStringLiteral(". Press Pair."));
        else
            self->sayFailure(QStringLiteral("No answer from ") + address + QStringLiteral(" — added it anyway. Press Pair to try."));
        if (added) // an entry already listed was checked when it arrived
            self->checkMovedAddress(bar);
    }(this, address, m_env.discovery);
}

void AppModel::pair(const DiveVez &bar)
{
    if (isWorking())
        return; // a module search or other work on the bar is running
    const QString label = labelOf(bar);
    setLastFailure(std::nullopt);
    WorkHold hold = holdWork();
    setPairingStartedAt(Timing::now());
    setPairingPrompt(QStringLiteral("Tap Approve on “") + label + QStringLiteral("” within 30 seconds…"));
    say(QStringLiteral("Pairing with ") + label + QStringLiteral(" — tap Approve on the DiveVez."));

    [](QPointer<AppModel> self, DiveVez bar, QString label, BarIoThread *io, quint16 port, WorkHold hold) -> QCoro::Task<> {
        std::optional<PairingOutcome> paired;
        QString failure;
        try {
            const std::function<QCoro::Task<PairingOutcome>()> work = [host = bar.ip, port] { return pairOnBar(host, port); };
            auto pairing = onBarThread(*io, work);
            paired = co_await std::move(pairing);
        } catch (const std::exception &error) {
            failure = FriendlyError::text(error);
        }
        if (!self)
            co_return;
        if (!paired) {
            self->setPairingPrompt(std::nullopt);
            self->setPairingStartedAt(std::nullopt);
            hold.release();
            self->sayFailure(QStringLiteral("Pairing did not complete: ") + failure);
            co_return;
        }
        self->adoptPairing(bar, label, paired->token, paired->certSHA256, std::move(hold));
    }(this, bar, label, m_barIo, m_env.controlPort, std::move(hold));
}

void AppModel::pairAgain(const QString &serial)
{
    const auto bar = std::find_if(m_paired.begin(), m_paired.end(), [&](const Store::PairedDiveVez &p) { return p.serialNo == serial; });
    if (bar == m_paired.end())
        return;
    pair(DiveVez(bar->serialNo, QString(), address(serial).value_or(bar->lastIp), bar->name, Proto::controlPort));
}

void AppModel::unpair(const Store::PairedDiveVez &which)
{
    // A copy: the caller's record may be an entry of the list replaced below.
    const Store::PairedDiveVez bar = which;
    m_store->remove(bar.serialNo);
    setPaired(m_store->pairedDiveVezs());
    if (m_addedByAddress.remove(bar.serialNo)) {
        QList<DiveVez> listed = m_discovered;
        listed.removeIf([&bar](const DiveVez &found) { return found.serialNo == bar.serialNo; });
        setDiscovered(listed);
    }
    if (m_selectedSerial == bar.serialNo) {
        setSelectedSerial(std::nullopt);
        setModules({});
    }
    say(QStringLiteral("Removed ") + bar.name + u'.');
}

void AppModel::confirmAddress(const QString &newAddress, const Store::PairedDiveVez &bar)
{
    const QString key = bar.serialNo + u'@' + newAddress;
    if (m_addressChecks.contains(key))
        return;
    const std::optional<QString> token = m_store->secret(SecretAccount::barToken(bar.serialNo));
    if (!token || token->isEmpty())
        return;
    m_addressChecks.insert(key);
    const DiveVezSession check = sessionFor(newAddress, *token, m_store->certPin(bar.serialNo));

    [](QPointer<AppModel> self, DiveVezSession check, Store::PairedDiveVez bar, QString key, BarIoThread *io) -> QCoro::Task<> {
        const std::function<QCoro::Task<DiveVezSession::TokenCheck>()> work = [check] { return check.checkToken(addressCheckSeconds); };
        auto checking = onBarThread(*io, work);
        DiveVezSession::TokenCheck verdict;
        try {
            verdict = co_await std::move(checking);
        } catch (const std::exception &) {
            // The check folds every failure into its verdict; this is only a safety net.
        }
        if (!self)
            co_return;
        const QString &newAddress = check.ip;
        if (verdict.accepted && !verdict.mismatch) {
            self->m_store->upsert(bar.serialNo, bar.name, newAddress); // no pin: the pinned one stays
            self->setPaired(self->m_store->pairedDiveVezs());
            self->m_addressChecks.remove(key);
            self->say(QStringLiteral("DiveVez moved to ") + newAddress + QStringLiteral(" (was ") + bar.lastIp
                      + QStringLiteral("; confirmed by its pinned certificate and the stored token)."));
            if (self->m_selectedSerial == bar.serialNo)
                self->startLink();
            co_return;
        }
        const QString reason = verdict.mismatch ? QStringLiteral("its certificate is not the pinned one")
            : !verdict.presentedCert           ? QStringLiteral("it did not answer a pinned connection")
                                               : QStringLiteral("it did not accept the stored token");
        WireLog::shared().event(QStringLiteral("address ") + newAddress + QStringLiteral(" claimed for ") + bar.serialNo
                                + QStringLiteral(" by discovery not adopted: ") + reason + QStringLiteral(" — keeping ")
                                + bar.lastIp);
        self->say(QStringLiteral("A discovery reply names ") + bar.name + QStringLiteral(" at ") + newAddress
                  + QStringLiteral(", but ") + reason + QStringLiteral(" — still using ") + bar.lastIp + u'.');
    }(this, check, bar, key, m_barIo);
}

void AppModel::checkMovedAddress(const DiveVez &found)
{
    const auto paired = std::find_if(m_paired.begin(), m_paired.end(), [&](const Store::PairedDiveVez &bar) { return bar.serialNo == found.serialNo; });
    if (paired == m_paired.end() || found.ip == paired->lastIp)
        return;
    const std::optional<QString> token = m_store->secret(SecretAccount::barToken(found.serialNo));
    if (!token || token->isEmpty())
        return; // nothing secret goes there: the found address is used as it is
    if (paired->certSHA256) {
        confirmAddress(found.ip, *paired);
        return;
    }
    // A token without a pin (older files only) must never go to an address that nobody has
    // checked: keep the stored one and ask for a new pairing, once per address until the
    // next scan.
    const QString key = found.serialNo + u'@' + found.ip;
    if (m_addressChecks.contains(key))
        return;
    m_addressChecks.insert(key);
    say(QStringLiteral("A discovery reply names %1 at %2, but it was paired without a pinned certificate — pair it again to use the new address.")
            .arg(paired->name, found.ip));
}

void AppModel::refreshModules()
{
    if (isWorking())
        return;
    const std::optional<Store::PairedDiveVez> bar = selectedDiveVez();
    if (!bar)
        return;
    const std::optional<DiveVezSession> session = this->session(*bar);
    setLastFailure(std::nullopt);
    if (!session) {
        sayFailure(QStringLiteral("No stored token for this DiveVez — pair it again."));
        return;
    }
    WorkHold hold = holdWork();
    say(QStringLiteral("Looking for modules on ") + bar->name + QStringLiteral("… (tap the bar's screen so they are awake)"));
    const QByteArray prior = priorEndpoints(m_store->loadEndpoints(bar->serialNo), m_store->knownModules(bar->serialNo));

    [](QPointer<AppModel> self, DiveVezSession session, QString serial, QByteArray prior, BarIoThread *io, WorkHold hold) -> QCoro::Task<> {
        std::optional<DiveVezSession::Provisioned> found;
        QString failure;
        try {
            const std::function<QCoro::Task<DiveVezSession::Provisioned>()> work = [session, prior] {
                return session.provision(moduleScanSeconds, prior);
            };
            auto searching = onBarThread(*io, work);
            found = co_await std::move(searching);
        } catch (const std::exception &error) {
            failure = FriendlyError::text(error);
        }
        if (!self)
            co_return;
        if (!found) {
            self->sayFailure(QStringLiteral("Could not find modules: ") + failure);
            hold.release();
            co_return;
        }
        self->m_store->saveEndpoints(found->endpointsJSON, serial);
        if (const std::optional<QList<QJsonObject>> endpoints = objectArray(found->endpointsJSON))
            self->m_store->rememberModules(*endpoints, serial);
        // The list belongs to the bar searched; when the user chose another bar meanwhile,
        // it is only cached.
        if (self->m_selectedSerial == serial) {
            self->setModules(found->modules);
            self->selectModuleAfterListing();
        }
        WireLog::shared().event(QStringLiteral("provision: ") + found->diagnostic);
        if (found->modules.isEmpty()) {
            self->say(QStringLiteral("No modules found. Tap the bar's screen to wake them, then Find modules again."));
        } else {
            QStringList names;
            for (const AttachedModule &module : std::as_const(found->modules))
                names.append(module.displayName());
            self->say(QStringLiteral("Found ") + counted(found->modules.size(), QStringLiteral("module")) + QStringLiteral(": ")
                      + names.join(QStringLiteral(", ")) + u'.');
        }
        hold.release();
    }(this, *session, bar->serialNo, prior, m_barIo, std::move(hold));
}

void AppModel::loadCachedModules()
{
    const std::optional<Store::PairedDiveVez> bar = selectedDiveVez();
    if (!bar)
        return;
    const std::optional<QByteArray> cached = m_store->loadEndpoints(bar->serialNo);
    if (!cached)
        return;
    const QList<AttachedModule> modules = DiveVezSession::modulesFromEndpoints(*cached);
    if (modules.isEmpty())
        return;
    setModules(modules);
    selectModuleAfterListing();
    say(counted(modules.size(), QStringLiteral("module")) + QStringLiteral(" from the last scan. Use Find modules to rescan."));
}

// Keeps the selected module while it is listed; otherwise the first cube, else the first.
void AppModel::selectModuleAfterListing()
{
    if (m_selectedModuleSerial
        && std::any_of(m_modules.begin(), m_modules.end(), [&](const AttachedModule &m) { return m.serial == *m_selectedModuleSerial; }))
        return;
    if (const std::optional<AttachedModule> cube = AttachedModule::firstDezeRude(m_modules)) {
        setSelectedModuleSerial(cube->serial);
        return;
    }
    setSelectedModuleSerial(m_modules.isEmpty() ? std::nullopt : std::optional<QString>(m_modules.first().serial));
}

void AppModel::reportUnreadableStore()
{
    const std::optional<Store::SetAside> &lost = m_store->unreadableAtCreation();
    if (!lost)
        return;
    const QString opening = QStringLiteral("Quillmor could not read its list of paired bars (") + lost->file
        + QStringLiteral(") and starts without paired bars. ");
    tell(opening + (lost->keptAs.isEmpty()
                        ? QStringLiteral("The file could not be copied; it is copied aside before anything replaces it.")
                        : QStringLiteral("A copy of the file was kept as ") + lost->keptAs + u'.'));
}

void AppModel::reportSecretMigration()
{
    // Secrets typed shortly before quitting wait for their debounce; write them first.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [store = m_store] { store->flushPendingSecrets(); });

    const std::optional<SecretMigration::Report> &report = m_store->migrationReport();
    if (!report || report->skipped)
        return;
    const QString backend = m_store->secrets().kind();
    if (!report->failed.isEmpty()) {
        say(counted(report->failed.size(), QStringLiteral("secret")) + QStringLiteral(" could not be moved to the ") + backend
            + QStringLiteral("; the old copies are kept and it is tried again at the next launch."));
    } else if (!report->moved.isEmpty()) {
        say(QStringLiteral("Moved ") + counted(report->moved.size(), QStringLiteral("secret")) + QStringLiteral(" to the ")
            + backend + QStringLiteral(" and deleted the old files. Older backups may still hold those files."));
    }
}
