#include "software/BarAppPage.h"

const QList<BarAppPage> &BarAppPage::all()
{
    static const QList<BarAppPage> pages = [] {
        const char *const rows[][3] = {
            {"monitor", "Monitor", "QuillmorMonitor"},
            {"claude", "Claude", "QuillmorClaude"},
            {"crypto", "Crypto", "QuillmorCrypto"},
            {"weather", "Weather", "QuillmorWeather"},
            {"music", "Music", "QuillmorMusic"},
            {"calendar", "Calendar", "QuillmorCalendar"},
            {"flights", "Flights", "QuillmorFlights"},
            {"sky", "Sun & Moon", "QuillmorSky"},
            {"news", "Headlines", "QuillmorNews"},
            {"verse", "Verse", "QuillmorVerse"},
            {"tasks", "Tasks", "QuillmorTasks"},
            {"haven", "Haven", "QuillmorHaven"},
            {"tide", "Tide", "QuillmorTide"},
            {"strava", "Training", "QuillmorTraining"},
            {"cask", "Divive Zudirizad", "QuillmorCask"},
            {"schiphol", "Schiphol", "QuillmorSchiphol"},
            {"teletekst", "Teletekst", "QuillmorTeletekst"},
            {"earth", "Earth", "QuillmorEarth"},
            {"seo", "SEO", "QuillmorSEO"},
            {"portfolio", "Portfolio", "QuillmorPortfolio"},
            {"status", "Cloud Status", "QuillmorStatus"},
            {"actions", "GitHub Actions", "QuillmorActions"},
            {"jira", "Jira Board", "QuillmorJira"},
            {"climate", "Climate", "QuillmorClimate"},
            {"books", "Books", "QuillmorBooks"},
            {"traffic", "Traffic", "QuillmorTraffic"},
            {"connection", "Connection", "QuillmorConnection"},
            {"chess", "Chess", "QuillmorChess"},
            {"teams", "Teams", "QuillmorTeams"},
            {"walk", "Walk", "QuillmorWalk"},
        };
        QList<BarAppPage> list;
        for (const auto &row : rows)
            list.append({QString::fromUtf8(row[0]), QString::fromUtf8(row[1]), QString::fromUtf8(row[2])});
        return list;
    }();
    return pages;
}

const BarAppPage *BarAppPage::find(const QString &page)
{
    for (const BarAppPage &row : all()) {
        if (row.page == page)
            return &row;
    }
    return nullptr;
}

QString BarAppPage::packageOf(const QString &page)
{
    return QStringLiteral("nl.tavelmoor.quillmor.") + page;
}
