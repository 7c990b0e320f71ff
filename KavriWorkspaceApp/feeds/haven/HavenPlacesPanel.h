#pragma once

#include "feeds/haven/HavenPlace.h"

#include <QSet>
#include <QString>

#include <optional>

// The list of places as the settings show and change it: read from "haven.json" once, and
// every change written at once, whole. A failed write leaves the list as it was and keeps
// the reason to show. The running feed is not told: it notices the file's new time. Main
// thread.
class HavenPlacesPanel
{
public:
    // `folder` holds "haven.json" (the application's folder when empty).
    explicit HavenPlacesPanel(QString folder = QString());

    const QList<HavenPlace> &places() const { return m_places; }
    // The file could be read when the list was first shown, or a change has been saved.
    bool fromFile() const { return m_fromFile; }
    const std::optional<QString> &saveError() const { return m_saveError; }
    QString filePath() const;

    bool canAdd() const { return m_places.size() < HavenPlaces::maxPlaces; }
    bool canRemove() const { return m_places.size() > 1; }
    // The ids the editor must avoid for the place `id` ("" for a new one).
    QSet<QString> takenIDs(const QString &id) const;

    // Writes `places` as the new list; false (and saveError) when it failed.
    bool save(const QList<HavenPlace> &places);
    bool add(const HavenPlace &place);
    bool replace(qsizetype index, const HavenPlace &place);
    bool remove(const QString &id);
    // Writes the default file when there is none; its path.
    QString ensureFile() const;

    // "Sea port · ships from 200 m · RTM, ROTTERDAM", "Inland terminal".
    static QString summary(const HavenPlace &place);
    // What "Add Place…" hands the editor.
    static HavenPlace blank();

private:
    QString m_folder;
    QList<HavenPlace> m_places;
    bool m_fromFile = false;
    std::optional<QString> m_saveError;
};
