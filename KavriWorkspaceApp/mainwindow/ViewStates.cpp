#include "mainwindow/ViewStates.h"

#include "core/AppModel.h"

namespace ViewStates {

namespace {
ConnectionText::Link linkOf(DiveVezLink::State::Kind kind)
{
    switch (kind) {
    case DiveVezLink::State::Kind::stopped:
        return ConnectionText::Link::stopped;
    case DiveVezLink::State::Kind::connecting:
        return ConnectionText::Link::connecting;
    case DiveVezLink::State::Kind::connected:
        return ConnectionText::Link::connected;
    case DiveVezLink::State::Kind::reconnecting:
        return ConnectionText::Link::reconnecting;
    }
    return ConnectionText::Link::stopped;
}
} // namespace

ConnectionText::State connection(const AppModel &model)
{
    return {linkOf(model.link().kind), model.selectedDiveVez().has_value()};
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

} // namespace ViewStates
