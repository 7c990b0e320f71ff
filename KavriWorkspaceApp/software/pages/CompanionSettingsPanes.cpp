/*
 * Keeps one process-wide table from page id to pane factory: registerPane fills it, isRegistered
 * and make read it. make calls the stored factory with the given context and returns null for an
 * unknown page. panePages lists the ids whose settings come from such panes, and notYetText is the
 * placeholder those pages show.
 */
#include "software/pages/CompanionSettingsPanes.h"

#include <QHash>

namespace CompanionSettingsPanes {

namespace {
// A function-local static, so the table is built on whichever call comes first, even during
// another translation unit's static initialization.
QHash<QString, Factory> &registeredPanes()
{
    static QHash<QString, Factory> panes;
    return panes;
}
} // namespace

void registerPane(const QString &page, Factory factory)
{
    registeredPanes().insert(page, std::move(factory));
}

bool isRegistered(const QString &page)
{
    return registeredPanes().contains(page);
}

QWidget *make(const QString &page, const Context &context)
{
    const auto found = registeredPanes().constFind(page);
    // An std::function with no target tests false, so an empty factory makes make return null
    // while isRegistered still reports true.
    return found != registeredPanes().cend() && *found ? (*found)(context) : nullptr;
}

QStringList panePages()
{
    return {QStringLiteral("haven"),     QStringLiteral("tide"),      QStringLiteral("strava"),
            QStringLiteral("cask"),      QStringLiteral("schiphol"),  QStringLiteral("teletekst"),
            QStringLiteral("seo"),       QStringLiteral("portfolio"), QStringLiteral("actions"),
            QStringLiteral("jira"),      QStringLiteral("climate"),   QStringLiteral("books"),
            QStringLiteral("traffic"),   QStringLiteral("connection"), QStringLiteral("chess"),
            QStringLiteral("teams"),     QStringLiteral("walk"),      QStringLiteral("status"),
            QStringLiteral("weather"),   QStringLiteral("crypto"),    QStringLiteral("calendar"),
            QStringLiteral("claude"),    QStringLiteral("music")};
}

QString notYetText()
{
    return QStringLiteral("These settings are not part of this version of Quillmor yet.");
}

} // namespace CompanionSettingsPanes
