#include "feeds/haven/HavenPlaceEditor.h"

#include "feeds/haven/Geo.h"
#include "feeds/haven/HavenAIS.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

HavenPlaceEditor::HavenPlaceEditor(HavenPlace place, bool isNew, QSet<QString> takenIDs)
    : m_place(std::move(place))
    , m_isNew(isNew)
    , m_takenIDs(std::move(takenIDs))
{
    const bool port = m_place.isPort();
    if (m_place.area.size() == 4) {
        m_centre = Centre{(m_place.area[0] + m_place.area[1]) / 2, (m_place.area[2] + m_place.area[3]) / 2};
        m_areaKm = Geo::halfSizeKm(m_place.area, m_centre->lat);
    } else {
        m_areaKm = port ? 8 : 1;
    }
    if (m_place.approach)
        m_approachKm = Geo::reachKm(*m_place.approach, m_centre ? m_centre->lat : 0, m_centre ? m_centre->lon : 0);
    else
        m_approachKm = port ? 40 : 20;
    m_words = m_place.match.join(QStringLiteral(", "));
    m_minLength = m_place.minLength.value_or(HavenPlace::standardMinLength);
}

void HavenPlaceEditor::reshape()
{
    if (!m_centre)
        return;
    m_place.area = Geo::box(m_centre->lat, m_centre->lon, m_areaKm);
    // The approach never lies inside the area.
    m_place.approach = Geo::box(m_centre->lat, m_centre->lon, std::max(m_approachKm, m_areaKm));
    if (m_frameToken == 0)
        m_frameToken = 1;
}

void HavenPlaceEditor::moveArea(double km)
{
    m_areaKm = km;
    reshape();
}

void HavenPlaceEditor::moveApproach(double km)
{
    m_approachKm = std::max(km, m_areaKm);
    reshape();
}

void HavenPlaceEditor::click(double lat, double lon)
{
    m_centre = Centre{lat, lon};
    reshape();
}

void HavenPlaceEditor::pick(const PlaceResult &result)
{
    if (HavenText::trimmedBlanks(m_place.name).isEmpty() && !result.name.isEmpty())
        m_place.name = result.name;
    if (HavenText::trimmedBlanks(m_words).isEmpty() && !result.town.isEmpty())
        m_words = result.town.toUpper();
    m_centre = Centre{result.lat, result.lon};
    reshape();
    ++m_frameToken;
}

QString HavenPlaceEditor::title() const
{
    return m_isNew ? QStringLiteral("Add a place") : QStringLiteral("Edit ") + m_place.name;
}

bool HavenPlaceEditor::canSave() const
{
    return m_centre && !HavenText::trimmedBlanks(m_place.name).isEmpty();
}

HavenPlace HavenPlaceEditor::finished() const
{
    HavenPlace out = m_place;
    out.name = HavenText::trimmedBlanks(m_place.name);
    if (out.id.isEmpty())
        out.id = uniqueID(out.name, m_takenIDs);
    out.match = splitWords(m_words);
    out.minLength = out.isPort() ? std::optional<qint64>(m_minLength) : std::nullopt;
    return out;
}

QString HavenPlaceEditor::km(double km)
{
    if (km < 1)
        return QString::number(qint64(std::round(km * 1000 / 50)) * 50) + QStringLiteral(" m");
    if (km < 10)
        return QString::asprintf("%.1f km", km);
    return QString::asprintf("%.0f km", km);
}

QString HavenPlaceEditor::uniqueID(const QString &name, const QSet<QString> &taken)
{
    QString folded;
    for (const char32_t c : name.toLower().normalized(QString::NormalizationForm_D).toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing)
            continue;
        if (QChar::isLetterOrNumber(c))
            folded += QString::fromUcs4(&c, 1);
        else
            folded += QLatin1Char('-');
    }
    QString base = folded.split(QLatin1Char('-'), Qt::SkipEmptyParts).join(QLatin1Char('-'));
    if (base.isEmpty())
        base = QStringLiteral("place");
    if (!taken.contains(base))
        return base;
    for (int n = 2;; ++n) {
        const QString candidate = base + QLatin1Char('-') + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

QString HavenPlaceEditor::address(const PlaceResult &result)
{
    QStringList parts;
    for (const QString &part : {result.street, result.town, result.country}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

QStringList HavenPlaceEditor::splitWords(const QString &words)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QStringList out;
    for (const QString &piece : words.split(separators, Qt::SkipEmptyParts)) {
        const QString word = HavenText::trimmedBlanks(piece).toUpper();
        if (!word.isEmpty())
            out.append(word);
    }
    return out;
}
