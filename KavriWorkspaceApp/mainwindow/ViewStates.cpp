#include "mainwindow/ViewStates.h"

#include "core/AppModel.h"

namespace ViewStates {

namespace {
ConnectionText::Link linkOf(const DiveVezLink::State &state)
{
    switch (state.kind) {
    case DiveVezLink::State::Kind::stopped:
        return ConnectionText::Link::stopped;
    case DiveVezLink::State::Kind::connecting:
        return ConnectionText::Link::connecting;
    case DiveVezLink::State::Kind::connected:
        return ConnectionText::Link::connected;
    case DiveVezLink::State::Kind::reconnecting:
        return state.certMismatch ? ConnectionText::Link::certificateChanged : ConnectionText::Link::reconnecting;
    }
    return ConnectionText::Link::stopped;
}
} // namespace

ConnectionText::State connection(const AppModel &model)
{
    return {linkOf(model.link()), model.selectedDiveVez().has_value()};
}

QString selectedAddress(const AppModel &model)
{
    const std::optional<Store::PairedDiveVez> bar = model.selectedDiveVez();
    if (!bar)
        return {};
    std::optional<QString> address;
    if (model.selectedSerial())
        address = model.address(*model.selectedSerial());
    return address.value_or(bar->lastIp);
}

BarChooser::State chooser(const AppModel &model)
{
    BarChooser::State s;
    s.address = selectedAddress(model);
    s.paired = model.paired();
    s.selectedSerial = model.selectedSerial();
    s.selected = model.selectedDiveVez();
    s.connection = connection(model);
    return s;
}

SidebarView::State sidebar(const AppModel &model)
{
    SidebarView::State s;
    s.chooser = chooser(model);
    s.nav = model.nav();
    s.modules = model.modules();
    s.isWorking = model.isWorking();
    return s;
}

DetailRouter::State router(const AppModel &model)
{
    DetailRouter::State s;
    s.nav = model.nav();
    s.barSelected = model.selectedDiveVez().has_value();
    s.modules = model.modules();
    s.isWorking = model.isWorking();
    return s;
}

ConnectView::State connect(const AppModel &model)
{
    ConnectView::State s;
    s.discovered = model.discovered();
    s.paired = model.paired();
    s.isScanning = model.isScanning();
    s.scanStartedAt = model.scanStartedAt();
    s.isWorking = model.isWorking();
    s.failure = model.lastFailure();
    return s;
}

ConnectionBadge::State badge(const AppModel &model)
{
    ConnectionBadge::State s;
    ConnectionDetails::State &d = s.details;
    d.address = selectedAddress(model);
    if (const std::optional<Store::PairedDiveVez> bar = model.selectedDiveVez())
        d.barName = bar->name;
    d.connection = connection(model);
    d.pushCount = model.pushCount();
    d.lastPushAt = model.lastPushAt();
    d.statusLine = model.statusLine();
    s.busy = model.isScanning() || model.isWorking();
    return s;
}

ActivityList::State activity(const AppModel &model, bool wireLogOn)
{
    ActivityList::State s;
    s.log.reserve(model.log().size());
    for (const AppModel::LogEntry &entry : model.log())
        s.log << ActivityLogModel::Entry{entry.id, entry.time, entry.text};
    s.statusLine = model.statusLine();
    s.wireLogOn = wireLogOn;
    return s;
}

PairingSheet::State pairing(const AppModel &model)
{
    return {model.pairingPrompt(), model.pairingStartedAt()};
}

CertificateMismatchBanner::State certificateMismatch(const AppModel &model)
{
    CertificateMismatchBanner::State s;
    const std::optional<Store::PairedDiveVez> bar = model.selectedDiveVez();
    const DiveVezLink::State &link = model.link();
    s.shown = bar && link.kind == DiveVezLink::State::Kind::reconnecting && link.certMismatch;
    if (bar) {
        s.serial = bar->serialNo;
        s.barName = bar->name;
    }
    s.sentence = s.shown ? link.text : QString();
    s.isWorking = model.isWorking();
    return s;
}

StatusStrip::State statusStrip(const AppModel &model)
{
    return {model.statusLine(), model.lastFailure() == model.statusLine()};
}

} // namespace ViewStates
