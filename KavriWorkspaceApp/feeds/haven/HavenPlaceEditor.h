#pragma once

#include "feeds/haven/HavenPlace.h"
#include "feeds/haven/PlaceResult.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the place editor holds and the rules it follows, without the sheet that shows it: a
// centre and two sizes in kilometres, from which the place's area and approach boxes are
// rebuilt on every change, the name, the kind, the destination words and the ship length.
// A stored place keeps its boxes until the user moves its centre or a size. Main thread.
class HavenPlaceEditor
{
public:
    struct Centre {
        double lat = 0;
        double lon = 0;
        friend bool operator==(const Centre &, const Centre &) = default;
    };

    // The slider ranges, in km, and the ship length stepper's, in metres.
    static constexpr double areaMin = 0.2;
    static constexpr double areaMax = 20;
    static constexpr double approachMin = 2;
    static constexpr double approachMax = 100;
    static constexpr int lengthMin = 50;
    static constexpr int lengthMax = 400;
    static constexpr int lengthStep = 10;

    HavenPlaceEditor(HavenPlace place, bool isNew, QSet<QString> takenIDs);

    const HavenPlace &place() const { return m_place; }
    bool isNew() const { return m_isNew; }
    const std::optional<Centre> &centre() const { return m_centre; }
    double areaKm() const { return m_areaKm; }
    double approachKm() const { return m_approachKm; }
    const QString &words() const { return m_words; }
    qint64 minLength() const { return m_minLength; }
    // The map fits itself to the boxes whenever this changes.
    int frameToken() const { return m_frameToken; }

    void setName(const QString &name) { m_place.name = name; }
    void setKind(const QString &kind) { m_place.kind = kind; }
    void setWords(const QString &words) { m_words = words; }
    void setMinLength(qint64 metres) { m_minLength = metres; }
    // The user moved the area slider: the area follows, the approach's own size stays.
    void moveArea(double km);
    // The user moved the approach slider: never smaller than the area.
    void moveApproach(double km);
    // A click on the map moves the centre there; the map stays where it is.
    void click(double lat, double lon);
    // A search result: the centre moves there, the name and words fill in where empty, and
    // the map fits the new boxes.
    void pick(const PlaceResult &result);

    // "Add a place", or "Edit " and the name as typed.
    QString title() const;
    // A centre and a name.
    bool canSave() const;
    // The place to hand back.
    HavenPlace finished() const;

    // The size labels: "250 m" below 1 km (to 50 m), "2.5 km" below 10, "24 km" from there.
    static QString km(double km);
    // An id from `name` none of `taken` has: lower case, diacritics folded, everything but
    // letters and numbers a single "-"; "place" when nothing is left; "-2", "-3" … on a clash.
    static QString uniqueID(const QString &name, const QSet<QString> &taken);
    // Street, town and country, those there are, joined by ", ".
    static QString address(const PlaceResult &result);
    // The destination words typed: split at "," and ";", trimmed, upper case, empty ones out.
    static QStringList splitWords(const QString &words);

private:
    void reshape();

    HavenPlace m_place;
    bool m_isNew;
    QSet<QString> m_takenIDs;
    std::optional<Centre> m_centre;
    double m_areaKm;
    double m_approachKm;
    QString m_words;
    qint64 m_minLength;
    int m_frameToken = 0;
};
