#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The public cloud status pages the bar's status page can show: the services that can be
// chosen, the limit on a choice, the default choice and the two rules that keep a choice
// valid. The bar reads the pages itself; this computer only keeps and sends the choice.
namespace CloudStatus {

// One service that can be chosen.
struct Service {
    QString id;   // kept in the settings and sent to the bar
    QString name; // shown in the settings
    QString host; // its public status page, without the scheme (a path for some)
    friend bool operator==(const Service &, const Service &) = default;
};

// The most services one choice may hold.
inline constexpr qint64 maxServices = 12;

// Every service that can be chosen, in display order.
const QList<Service> &known();

// The first twelve known service ids, in table order.
const QStringList &defaults();

// A valid choice from a stored one: each id trimmed of spaces and tabs and lower-cased;
// unknown ids and repeats dropped; at most maxServices kept in their order. None, or
// nothing left, gives the defaults. Never fails.
QStringList sanitize(const std::optional<QStringList> &stored);

// The choice after switching the service `id` (exactly as a known id is written) on or
// off, in table order. A switch that would empty the choice or take it past maxServices
// leaves the sanitized choice as it was, in its own order.
QStringList toggled(const QStringList &choice, const QString &id, bool on);

} // namespace CloudStatus
