/*
 * Reads the bar's activity and power dumps into the facts one turn needs, then decides that turn.
 * resumedPackage, idleSeconds and isAwake each scan one dump independently and return none when
 * their line is missing or unreadable. turn combines those results with the cycle list, the home
 * packages and the interval, and returns either a package to open or a wait with its reason. next
 * picks the package after the one in front. Nothing is kept between calls.
 */
#include "core/shared/BarCycle.h"

#include "foundation/TextLines.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace BarCycle {

namespace {
// What the bar prints for a count: a plain decimal, read in the C locale.
std::optional<double> decimal(const QString &text)
{
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?")));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}
} // namespace

std::optional<QString> resumedPackage(QStringView activityDump)
{
    // Lines are tried in order. A ResumedActivity line with no usable word falls through to the
    // next one. For a line holding the word "com.x.y/.Main", the pieces are "com.x.y" and ".Main",
    // and the result is "com.x.y".
    for (const QString &line : TextLines::nonEmpty(activityDump)) {
        if (!line.contains(u"ResumedActivity"))
            continue;
        for (const QStringView word : QStringView(line).split(u' ', Qt::SkipEmptyParts)) {
            if (!word.contains(u'/'))
                continue;
            const QList<QStringView> pieces = word.split(u'/', Qt::SkipEmptyParts);
            // Requiring a dot before the slash skips words such as "a/b".
            if (!pieces.isEmpty() && pieces.first().contains(u'.'))
                return pieces.first().toString();
        }
    }
    return std::nullopt;
}

std::optional<double> idleSeconds(QStringView powerDump)
{
    const QStringList lines = TextLines::nonEmpty(powerDump);
    const auto line = std::find_if(lines.cbegin(), lines.cend(),
                                   [](const QString &l) { return l.contains(u"mLastUserActivityTime="); });
    if (line == lines.cend())
        return std::nullopt;
    const qsizetype open = line->indexOf(u'(');
    if (open < 0)
        return std::nullopt;
    // Only the first word after "(" is read. "(4500 ms" gives 4.5 seconds, while "(4500ms" fails
    // the pattern and gives none.
    const QStringList pieces = line->mid(open + 1).split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const std::optional<double> milliseconds = decimal(pieces.first());
    if (!milliseconds)
        return std::nullopt;
    return *milliseconds / 1000.0;
}

bool isAwake(QStringView powerDump)
{
    return powerDump.contains(u"mWakefulness=Awake");
}

std::optional<QString> next(const std::optional<QString> &after, const QStringList &cycle)
{
    if (cycle.isEmpty())
        return std::nullopt;
    // indexOf finds the first occurrence. With the cycle [a, b, c], an `after` of c gives (2 + 1)
    // % 3 = 0, which is a.
    const qsizetype at = after ? cycle.indexOf(*after) : -1;
    if (at < 0)
        return cycle.first();
    return cycle.at((at + 1) % cycle.size());
}

Turn turn(bool awake, std::optional<double> idle, const std::optional<QString> &front, const QStringList &cycle,
          const QSet<QString> &homes, double intervalSeconds)
{
    // The checks run in priority order: screen off, then a recent touch, then a foreign app in
    // front, then cycling.
    if (!awake)
        return Turn::wait(60, Reason::screenOff());
    // No idle reading counts as untouched. With an interval of 180, an idle of 60 waits 120, and
    // an idle of 170 waits the 15-second floor.
    if (idle && *idle < intervalSeconds)
        return Turn::wait(std::max(intervalSeconds - *idle, 15.0), Reason::touched());
    if (front && !cycle.contains(*front) && !homes.contains(*front))
        return Turn::wait(intervalSeconds, Reason::otherApp(*front));
    const std::optional<QString> candidate = next(front, cycle);
    // When the front package is the only one in the cycle, the candidate equals the front, so the
    // turn falls through to nothingToCycle.
    if (candidate && candidate != front)
        return Turn::open(*candidate);
    return Turn::wait(intervalSeconds, Reason::nothingToCycle());
}

} // namespace BarCycle
