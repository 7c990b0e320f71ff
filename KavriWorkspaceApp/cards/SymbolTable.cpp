/*
 * Maps symbol names to freedesktop icon theme names and to bundled SVG drawings. `kTable` is the
 * one list of symbols. `table` builds a hash from it on first use, registering the drawings'
 * resources on the way, and `knows`, `themeName` and `drawingPath` look names up in that hash.
 * `all` reads `kTable` itself, in its own order. An empty theme name means the symbol has no theme
 * icon, and `themeName` returns the same empty string for a symbol that is not in the table, so
 * its result alone does not tell the two apart.
 */
#include "cards/SymbolTable.h"

#include <QHash>

// The drawings live in a static library: its resources must be registered by hand.
static void registerSymbolDrawings()
{
    // A function-local static is initialised once, even with concurrent callers, so the resources
    // are registered once however often this runs.
    static const bool once = [] {
        Q_INIT_RESOURCE(symbols);
        return true;
    }();
    // Marks the flag as used; the static matters only for its initialiser.
    Q_UNUSED(once);
}

namespace SymbolTable {
namespace {

// Both fields point to string literals, so the table can be constexpr and builds without
// allocation; `symbol` is UTF-16, so it converts straight into a `QString`.
struct Entry {
    const char16_t *symbol;
    const char *theme;  // freedesktop icon name; empty: our drawing only
};

// Each symbol also has a drawing at :/symbols/<symbol>.svg.
constexpr Entry kTable[] = {
    {u"checkmark.circle.fill", "emblem-ok-symbolic"},
    {u"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {u"xmark.octagon.fill", "dialog-error-symbolic"},
    {u"info.circle", "dialog-information-symbolic"},
    {u"arrow.down.circle.fill", "software-update-available-symbolic"},
    {u"minus.circle", "list-remove-symbolic"},
    {u"line.3.horizontal", "open-menu-symbolic"},
    {u"arrow.clockwise", "view-refresh-symbolic"},
    {u"magnifyingglass", "edit-find-symbolic"},
    {u"questionmark.circle", "help-browser-symbolic"},
    {u"circle.dashed", ""},
    {u"key.fill", "dialog-password-symbolic"},
    {u"pencil", "document-edit-symbolic"},
    {u"trash", "user-trash-symbolic"},
    {u"eye", "view-reveal-symbolic"},
    {u"eye.slash", "view-conceal-symbolic"},
    {u"gearshape", "preferences-system-symbolic"},
    {u"location", "find-location-symbolic"},
    {u"rectangle.on.rectangle.angled", "video-display-symbolic"},
    {u"wrench.and.screwdriver", "applications-engineering-symbolic"},
    {u"hand.raised", "preferences-system-privacy-symbolic"},
    {u"cable.connector", "network-wired-symbolic"},
    {u"gauge.with.dots.needle.33percent", ""},
    {u"circle.circle", ""},
    {u"dial.medium", ""},
    {u"sensor", ""},
    {u"cpu", ""},
    {u"square.grid.2x2", "view-app-grid-symbolic"},
    {u"square.on.square", ""},
    {u"sparkles.tv", ""},
    {u"doc.text.magnifyingglass", ""},
    {u"cube", ""},
    {u"chevron.up.chevron.down", ""},
    {u"checkmark", "object-select-symbolic"},
    {u"sidebar.trailing", ""},
    {u"exclamationmark.circle.fill", ""},
    {u"circle.dotted", ""},
    {u"circle.fill", ""},
    {u"antenna.radiowaves.left.and.right", ""},
    // Help steps, the debug bridge's setup steps and the Logs page.
    {u"doc.on.doc", "edit-copy-symbolic"},
    {u"1.circle", ""},
    {u"2.circle", ""},
    {u"3.circle", ""},
    {u"4.circle", ""},
    {u"5.circle", ""},
    {u"bolt", ""},
    {u"cable.connector.slash", ""},
    {u"dot.radiowaves.left.and.right", "bluetooth-symbolic"},
    {u"moon", ""},
    // The cube's cards and their kinds.
    {u"cloud.fill", "weather-overcast-symbolic"},
    {u"sun.max.fill", "weather-clear-symbolic"},
    {u"moon.stars.fill", "weather-clear-night-symbolic"},
    {u"cloud.sun.fill", "weather-few-clouds-symbolic"},
    {u"cloud.moon.fill", "weather-few-clouds-night-symbolic"},
    {u"cloud.fog.fill", "weather-fog-symbolic"},
    {u"cloud.drizzle.fill", "weather-showers-scattered-symbolic"},
    {u"cloud.rain.fill", "weather-showers-symbolic"},
    {u"cloud.snow.fill", "weather-snow-symbolic"},
    {u"cloud.heavyrain.fill", "weather-showers-symbolic"},
    {u"cloud.bolt.rain.fill", "weather-storm-symbolic"},
    {u"cloud.sun", "weather-few-clouds-symbolic"},
    {u"calendar", "x-office-calendar-symbolic"},
    {u"calendar.badge.clock", ""},
    {u"checkmark.circle", ""},
    {u"bitcoinsign.circle", ""},
    {u"sparkles", ""},
    {u"music.note", "audio-x-generic-symbolic"},
    {u"network", "network-workgroup-symbolic"},
    {u"battery.100", "battery-full-symbolic"},
    {u"internaldrive", "drive-harddisk-symbolic"},
    {u"internaldrive.fill", ""},
    {u"globe", ""},
    {u"speedometer", ""},
    {u"clock.arrow.circlepath", ""},
    {u"photo", "image-x-generic-symbolic"},
    {u"clock", ""},
    // The sense cube and the cube's Wi-Fi.
    {u"thermometer.medium", ""},
    {u"humidity", ""},
    {u"sun.max", "weather-clear-symbolic"},
    {u"wifi", "network-wireless-symbolic"},
    {u"wifi.exclamationmark", "network-wireless-no-route-symbolic"},
    // The launcher page: its cards, its button icons, its editor and preview.
    {u"forward.end.fill", ""},
    {u"playpause.fill", ""},
    {u"app.badge", ""},
    {u"arrow.up.circle", "go-up-symbolic"},
    {u"bolt.horizontal", ""},
    {u"plus", "list-add-symbolic"},
    {u"chevron.left", "go-previous-symbolic"},
    {u"chevron.right", "go-next-symbolic"},
    {u"circle", ""},
    {u"person.wave.2", ""},
    // The Teams pane's menu of the user's own accounts.
    {u"person.crop.circle", "avatar-default-symbolic"},
    {u"waveform", "audio-input-microphone-symbolic"},
    {u"memorychip", ""},
    {u"forward.end", "media-skip-forward-symbolic"},
    {u"playpause", ""},
    // The music controls of the cube's cards.
    {u"backward.fill", "media-skip-backward-symbolic"},
    {u"play.fill", "media-playback-start-symbolic"},
    {u"pause.fill", "media-playback-pause-symbolic"},
    {u"forward.fill", "media-skip-forward-symbolic"},
    {u"speaker.wave.1.fill", "audio-volume-low-symbolic"},
    {u"speaker.wave.3.fill", "audio-volume-high-symbolic"},
    // The Apps page: companion page symbols and the library toolbar.
    {u"waveform.path.ecg", ""},
    {u"airplane", "airplane-mode-symbolic"},
    {u"airplane.departure", ""},
    {u"moon.stars", ""},
    {u"newspaper", ""},
    {u"book.closed", ""},
    {u"checklist", "view-list-symbolic"},
    {u"ferry", ""},
    {u"building.2", ""},
    {u"shippingbox", ""},
    {u"water.waves", ""},
    {u"figure.run", ""},
    {u"chart.line.uptrend.xyaxis", ""},
    {u"exclamationmark.icloud", ""},
    {u"tv", "video-display-symbolic"},
    {u"globe.europe.africa", ""},
    {u"chart.pie", ""},
    {u"gearshape.2", ""},
    {u"rectangle.split.3x1", ""},
    {u"thermometer.sun", ""},
    {u"arrow.up.arrow.down.circle", ""},
    {u"checkerboard.rectangle", ""},
    {u"video.bubble", ""},
    {u"pawprint", ""},
    {u"arrow.down.circle", "software-update-available-symbolic"},
    {u"arrow.up.and.down", ""},
    // The People window's link buttons.
    {u"message", ""},
    {u"phone", ""},
    {u"phone.arrow.up.right", ""},
    {u"envelope", ""},
    // The whisky settings' row menus.
    {u"ellipsis.circle", "view-more-horizontal-symbolic"},
};

// Built on the first call from `kTable`; registering the drawings here means any lookup, not only
// `drawingPath`, loads the resources. `QHash::insert` replaces, so a repeated symbol would keep
// its last theme name. Several symbols can share one theme icon: both `cloud.rain.fill` and
// `cloud.heavyrain.fill` map to "weather-showers-symbolic".
const QHash<QString, QString> &table()
{
    static const QHash<QString, QString> map = [] {
        registerSymbolDrawings();
        QHash<QString, QString> m;
        for (const Entry &e : kTable)
            m.insert(QString::fromUtf16(e.symbol), QString::fromLatin1(e.theme));
        return m;
    }();
    return map;
}

} // namespace

// Goes through `table`, so the first call also registers the drawings.
bool knows(const QString &symbol)
{
    return table().contains(symbol);
}

// Reads `kTable` rather than the hash, so the names come in the table's order, which a hash does
// not keep; this call does not register the resources.
QStringList all()
{
    QStringList names;
    for (const Entry &e : kTable)
        names << QString::fromUtf16(e.symbol);
    return names;
}

// `QHash::value` gives an empty string for an unknown symbol, the same as for a known symbol with
// no theme icon.
QString themeName(const QString &symbol)
{
    return table().value(symbol);
}

// An unknown symbol gives an empty path instead of a resource path. A known one maps straight onto
// the resource folder: "trash" gives ":/symbols/trash.svg".
QString drawingPath(const QString &symbol)
{
    if (!knows(symbol))
        return {};
    return QStringLiteral(":/symbols/%1.svg").arg(symbol);
}

} // namespace SymbolTable
