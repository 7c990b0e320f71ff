#include "feeds/haven/HavenPlacesPanel.h"

HavenPlacesPanel::HavenPlacesPanel(QString folder)
    : m_folder(std::move(folder))
{
    const HavenPlaces::Loaded loaded = HavenPlaces::load(m_folder);
    m_places = loaded.places;
    m_fromFile = loaded.fromFile;
}

QString HavenPlacesPanel::filePath() const
{
    return HavenPlaces::path(m_folder);
}

QSet<QString> HavenPlacesPanel::takenIDs(const QString &id) const
{
    QSet<QString> taken;
    for (const HavenPlace &place : m_places)
        taken.insert(place.id);
    taken.remove(id);
    return taken;
}

bool HavenPlacesPanel::save(const QList<HavenPlace> &places)
{
    if (const std::optional<QString> error = HavenPlaces::save(places, m_folder)) {
        m_saveError = QStringLiteral("Could not save: ") + *error;
        return false;
    }
    m_places = places;
    m_fromFile = true;
    m_saveError.reset();
    return true;
}

bool HavenPlacesPanel::add(const HavenPlace &place)
{
    QList<HavenPlace> next = m_places;
    next.append(place);
    return save(next);
}

bool HavenPlacesPanel::replace(qsizetype index, const HavenPlace &place)
{
    if (index < 0 || index >= m_places.size())
        return false;
    QList<HavenPlace> next = m_places;
    next[index] = place;
    return save(next);
}

bool HavenPlacesPanel::remove(const QString &id)
{
    QList<HavenPlace> next = m_places;
    next.removeIf([&id](const HavenPlace &place) { return place.id == id; });
    return save(next);
}

QString HavenPlacesPanel::ensureFile() const
{
    return HavenPlaces::ensureFile(m_folder);
}

QString HavenPlacesPanel::summary(const HavenPlace &place)
{
    QStringList parts;
    if (place.isPort())
        parts.append(QStringLiteral("Sea port · ships from ") + QString::number(place.minLength.value_or(HavenPlace::standardMinLength))
                     + QStringLiteral(" m"));
    else
        parts.append(QStringLiteral("Inland terminal"));
    if (!place.match.isEmpty())
        parts.append(place.match.join(QStringLiteral(", ")));
    return parts.join(QStringLiteral(" · "));
}

HavenPlace HavenPlacesPanel::blank()
{
    return HavenPlace{QString(), QString(), QStringLiteral("terminal"), {}, std::nullopt, {}, std::nullopt};
}
