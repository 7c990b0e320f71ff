// The floors of the source tree, read from every #include of the app and the kit. A file
// includes its own floor and the floors below it, never above; an area never includes another
// area, and a page folder never includes another page folder, hub/ or cube/.
//
// Floors, top to bottom:
//   1 the shell            app/, main.cpp
//   2 the windows          mainwindow/, window/, settings/
//   3 the pages            an area's widgets and panes: every file under <area>/pages/, and in
//                          a page folder (feeds/<page id>/) the files named *View, *Pane,
//                          *Settings or *Sheet. A page folder's entry (<Id>Page.cpp, the
//                          PageInfo the catalogue lists) names its own pane for the pane
//                          factory: like the catalogue, it may include its own folder.
//   4 shared widgets       views/, design/, appicons/
//   5 areas and feeds      hub/, feeds/, cube/, maintenance/, publishing/, software/, logs/,
//                          people/ (all but their pages)
//   6 the card kit         cards/
//   7 core                 core/ (the model's own .cpp files wire the areas it owns)
//   8 the kit              DiderOroKit/
#include "support/TestMain.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

struct Place {
    int floor = 0;     // 0: not a source file of the app or the kit
    QString area;      // the area or page folder ("cube", "feeds/chess", "feeds" for the shared folder)
    bool pageFolder = false;
};

const QStringList &areaFolders()
{
    static const QStringList folders{QStringLiteral("hub"), QStringLiteral("cube"), QStringLiteral("maintenance"),
                                     QStringLiteral("publishing"), QStringLiteral("software"), QStringLiteral("logs"),
                                     QStringLiteral("people")};
    return folders;
}

bool isPageWidgetName(const QString &baseName)
{
    static const QRegularExpression names(QStringLiteral("(View|Pane|Settings|Sheet)$"));
    return names.match(baseName).hasMatch();
}

// Where a file (its path from the repository root) stands.
Place placeOf(const QString &path)
{
    if (path.startsWith(QLatin1String("DiderOroKit/")))
        return {8, QStringLiteral("kit"), false};
    if (!path.startsWith(QLatin1String("KavriWorkspaceApp/")))
        return {};
    const QStringList parts = path.mid(int(qstrlen("KavriWorkspaceApp/"))).split(QLatin1Char('/'));
    const QString top = parts.first();
    if (parts.size() == 1)
        return {1, QStringLiteral("app"), false}; // main.cpp
    if (top == QLatin1String("app"))
        return {1, top, false};
    if (top == QLatin1String("mainwindow") || top == QLatin1String("window") || top == QLatin1String("settings"))
        return {2, top, false};
    if (top == QLatin1String("views") || top == QLatin1String("design") || top == QLatin1String("appicons"))
        return {4, top, false};
    if (top == QLatin1String("cards"))
        return {6, top, false};
    if (top == QLatin1String("core"))
        return {7, top, false};
    if (top == QLatin1String("feeds")) {
        if (parts.size() == 2)
            return {5, top, false};
        const QString folder = top + QLatin1Char('/') + parts.at(1);
        const QString baseName = parts.last().section(QLatin1Char('.'), 0, 0);
        return {isPageWidgetName(baseName) ? 3 : 5, folder, true};
    }
    if (areaFolders().contains(top))
        return {parts.contains(QStringLiteral("pages")) ? 3 : 5, top, false};
    return {};
}

// A page folder's entry, feeds/<page id>/<Id>Page.cpp: the PageInfo the catalogue lists.
bool isPageEntry(const QString &path)
{
    static const QRegularExpression entry(QStringLiteral("^KavriWorkspaceApp/feeds/[^/]+/[A-Za-z]+Page\\.cpp$"));
    return entry.match(path).hasMatch();
}

// The model's own sources: they create and wire the areas the model owns.
bool isModelWiring(const QString &path)
{
    static const QRegularExpression model(QStringLiteral("^KavriWorkspaceApp/core/AppModel[A-Za-z]*\\.cpp$"));
    return model.match(path).hasMatch();
}

// Exceptions kept on purpose, each with its reason: "file -> include".
const QStringList &allowed()
{
    static const QStringList list{};
    return list;
}

// What is wrong with `from` including `to`; empty when nothing is.
QString breach(const QString &from, const QString &to)
{
    const Place source = placeOf(from);
    const Place target = placeOf(to);
    if (source.floor == 0 || target.floor == 0)
        return {};
    if (target.floor < source.floor && !(isModelWiring(from) && target.floor == 5)
        && !(isPageEntry(from) && target.area == source.area))
        return QStringLiteral("floor %1 includes floor %2").arg(source.floor).arg(target.floor);
    if (source.area == target.area)
        return {};
    // Pages, like the areas they belong to, keep to their own area.
    const bool sourceInArea = source.floor == 3 || source.floor == 5;
    const bool targetInArea = target.floor == 3 || target.floor == 5;
    if (!sourceInArea || !targetInArea)
        return {};
    if (target.area == QLatin1String("feeds"))
        return {}; // what every page builds on
    if (source.area == QLatin1String("feeds") && target.pageFolder)
        return {}; // the catalogue lists the pages
    if (source.pageFolder && (target.pageFolder || target.area == QLatin1String("hub") || target.area == QLatin1String("cube")))
        return QStringLiteral("page folder %1 includes %2").arg(source.area, target.area);
    if (!source.pageFolder && !target.pageFolder)
        return QStringLiteral("area %1 includes area %2").arg(source.area, target.area);
    // An area reaching into a page folder, or a page folder into an area.
    return QStringLiteral("%1 includes %2").arg(source.area, target.area);
}

struct Include {
    QString from;
    QString to;
};

// Every quoted include of the app and the kit, resolved against the two include roots.
QList<Include> includes(const QString &root)
{
    static const QRegularExpression line(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                         QRegularExpression::MultilineOption);
    QList<Include> out;
    for (const QString &folder : {QStringLiteral("KavriWorkspaceApp"), QStringLiteral("DiderOroKit")}) {
        QDirIterator it(root + QLatin1Char('/') + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QFile source(file);
            if (!source.open(QIODevice::ReadOnly))
                continue;
            const QString from = file.mid(root.size() + 1);
            const QString text = QString::fromUtf8(source.readAll());
            for (auto match = line.globalMatch(text); match.hasNext();) {
                const QString name = match.next().captured(1);
                QString to;
                if (QFile::exists(root + QStringLiteral("/KavriWorkspaceApp/") + name))
                    to = QStringLiteral("KavriWorkspaceApp/") + name;
                else if (QFile::exists(root + QStringLiteral("/DiderOroKit/") + name))
                    to = QStringLiteral("DiderOroKit/") + name;
                if (!to.isEmpty())
                    out.append({from, to});
            }
        }
    }
    return out;
}

} // namespace

class LayeringTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rulesOnSamplePaths_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("breaks");
        const auto row = [](const char *name, const char *from, const char *to, bool breaks) {
            QTest::newRow(name) << QString::fromLatin1(from) << QString::fromLatin1(to) << breaks;
        };
        row("window includes view", "KavriWorkspaceApp/mainwindow/A.cpp", "KavriWorkspaceApp/views/B.h", false);
        row("view includes window", "KavriWorkspaceApp/views/A.cpp", "KavriWorkspaceApp/mainwindow/B.h", true);
        row("core includes area", "KavriWorkspaceApp/core/AppSettings.h", "KavriWorkspaceApp/cube/Theme.h", true);
        row("model wires an area", "KavriWorkspaceApp/core/AppModel.cpp", "KavriWorkspaceApp/cube/CubeArea.h", false);
        row("model header includes area", "KavriWorkspaceApp/core/AppModel.h", "KavriWorkspaceApp/cube/CubeArea.h", true);
        row("area object includes widget", "KavriWorkspaceApp/cube/CubeArea.cpp", "KavriWorkspaceApp/views/Row.h", true);
        row("area page includes widget", "KavriWorkspaceApp/cube/pages/CubeView.cpp", "KavriWorkspaceApp/views/Row.h", false);
        row("area includes area", "KavriWorkspaceApp/maintenance/A.cpp", "KavriWorkspaceApp/cube/CubeArea.h", true);
        row("area includes shared feeds", "KavriWorkspaceApp/hub/BarPages.h", "KavriWorkspaceApp/feeds/Feed.h", false);
        row("page pane includes view", "KavriWorkspaceApp/feeds/chess/ChessPane.cpp", "KavriWorkspaceApp/views/Row.h", false);
        row("page feed includes view", "KavriWorkspaceApp/feeds/chess/ChessFeed.cpp", "KavriWorkspaceApp/views/Row.h", true);
        row("page includes page", "KavriWorkspaceApp/feeds/walk/WalkFeed.cpp", "KavriWorkspaceApp/feeds/weather/WeatherArea.h", true);
        row("page includes hub", "KavriWorkspaceApp/feeds/walk/WalkFeed.cpp", "KavriWorkspaceApp/hub/BarPages.h", true);
        row("catalogue lists pages", "KavriWorkspaceApp/feeds/PageCatalogue.cpp", "KavriWorkspaceApp/feeds/walk/WalkPage.h", false);
        row("page entry names its pane", "KavriWorkspaceApp/feeds/walk/WalkPage.cpp", "KavriWorkspaceApp/feeds/walk/WalkPane.h", false);
        row("page entry names another pane", "KavriWorkspaceApp/feeds/walk/WalkPage.cpp", "KavriWorkspaceApp/feeds/chess/ChessPane.h", true);
        row("page feed includes its pane", "KavriWorkspaceApp/feeds/walk/WalkFeed.cpp", "KavriWorkspaceApp/feeds/walk/WalkPane.h", true);
        row("area object includes its page", "KavriWorkspaceApp/logs/LogWatcher.cpp", "KavriWorkspaceApp/logs/pages/LogsView.h", true);
        row("card kit includes core", "KavriWorkspaceApp/cards/StatCard.h", "KavriWorkspaceApp/core/StateTypes.h", false);
        row("kit includes app", "DiderOroKit/server/A.cpp", "KavriWorkspaceApp/core/B.h", true);
    }

    void rulesOnSamplePaths()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, breaks);
        QCOMPARE(!breach(from, to).isEmpty(), breaks);
    }

    void everyIncludeKeepsToTheFloors()
    {
        const QString root = qEnvironmentVariable("QUILLMOR_SOURCE_DIR");
        if (root.isEmpty())
            QSKIP("QUILLMOR_SOURCE_DIR is not set");
        const QList<Include> all = includes(root);
        QVERIFY2(all.size() > 1000, "the sources were not found");
        QStringList breaches;
        for (const Include &include : all) {
            const QString why = breach(include.from, include.to);
            if (!why.isEmpty() && !allowed().contains(include.from + QStringLiteral(" -> ") + include.to))
                breaches.append(QStringLiteral("%1 -> %2 (%3)").arg(include.from, include.to, why));
        }
        breaches.sort();
        if (!breaches.isEmpty())
            qWarning().noquote() << breaches.size() << "includes break the floors:\n" + breaches.join(QLatin1Char('\n'));
        QVERIFY2(breaches.isEmpty(), qPrintable(QStringLiteral("%1 includes break the floors").arg(breaches.size())));
    }
};

QUILLMOR_TEST(LayeringTest)
#include "LayeringTest.moc"
