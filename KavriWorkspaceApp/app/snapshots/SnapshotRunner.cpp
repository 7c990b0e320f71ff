#include "app/snapshots/SnapshotRunner.h"

#include "app/MainWindowFactory.h"
#include "app/snapshots/SnapshotSeed.h"
#include "core/AppModel.h"
#include "cube/CubeArea.h"
#include "feeds/PageCatalogue.h"
#include "foundation/Timing.h"
#include "mainwindow/ViewStates.h"
#include "mainwindow/connect/ConnectView.h"
#include "settings/SettingsBinding.h"
#include "settings/SettingsWindowView.h"
#include "software/SoftwareArea.h"
#include "window/HelpTopic.h"
#include "window/HelpView.h"
#include "window/PeopleWindow.h"
#include "window/SettingsTab.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QTextStream>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace {
// Waits of the run, in seconds.
constexpr double kSnapshotFirstPageWait = 4.0;
constexpr double kSnapshotPageWait = 1.6;
constexpr double kSnapshotWindowWait = 1.4;
constexpr double kSnapshotActivityWait = 1.5;
constexpr double kSnapshotDoctorWait = 0.6;
constexpr double kSnapshotFullDoctorWait = 0.4;
constexpr double kSnapshotListPageWait = 1.0;
constexpr double kSnapshotCatalogueSlice = 0.1;
constexpr double kSnapshotCatalogueWait = 20;

const QSize kSnapshotMainSize(1280, 820);
const QSize kSnapshotSettingsSize(560, 600);
const QSize kSnapshotHelpSize(760, 560);
const QSize kSnapshotPeopleSize(520, 480);
const QSize kSnapshotConnectSize(520, 520);
const QSize kSnapshotNarrowSize(760, 600);
const QSize kSnapshotFullSize(1280, 2200);

// The companion pages pictured on the Apps page, in their pictures' order: the picture's
// name and the page's package.
QList<std::pair<PageInfo::Seed::Picture, QString>> snapshotApps()
{
    QList<std::pair<PageInfo::Seed::Picture, QString>> pictured;
    for (const PageInfo &page : PageCatalogue::all()) {
        if (const std::optional<PageInfo::Seed::Picture> picture = page.seed ? page.seed().picture : std::nullopt)
            pictured.append({*picture, page.package()});
    }
    std::stable_sort(pictured.begin(), pictured.end(),
                     [](const auto &one, const auto &other) { return one.first.rank < other.first.rank; });
    return pictured;
}
// The cube cards pictured on the Cube Cards page.
constexpr Theme kSnapshotCubeCards[] = {Theme::date, Theme::claude, Theme::crypto};
// The pages pictured at full height, when they are in the page list.
constexpr const char *kSnapshotFullPages[] = {"overview", "divevez", "dezerude", "barsystem", "controls"};

// Both catalogues as the fetching task left them; `done` is set last.
struct SnapshotCatalogue {
    QList<BarAppStore::StoreApp> apps;
    QList<BarAppStore::StoreApp> screensavers;
    bool done = false;
};

// A catalogue that cannot be had counts as empty.
QCoro::Task<QList<BarAppStore::StoreApp>> fetchSnapshotCatalogueList(int appType, VendorHosts hosts, QSslConfiguration tls)
{
    try {
        auto fetching = BarAppStore::fetch(appType, hosts, tls);
        QList<BarAppStore::StoreApp> entries = co_await std::move(fetching);
        co_return entries;
    } catch (const std::exception &) {
        co_return QList<BarAppStore::StoreApp>();
    }
}

// Runs on its own: the record outlives a runner that stopped waiting for it.
QCoro::Task<> fetchSnapshotCatalogue(std::shared_ptr<SnapshotCatalogue> record, VendorHosts hosts, QSslConfiguration tls)
{
    auto apps = fetchSnapshotCatalogueList(BarAppStore::appsType, hosts, tls);
    record->apps = co_await std::move(apps);
    auto screensavers = fetchSnapshotCatalogueList(BarAppStore::screensaversType, hosts, tls);
    record->screensavers = co_await std::move(screensavers);
    record->done = true;
}

bool hasModuleOfType(const QList<AttachedModule> &modules, std::initializer_list<const char *> types)
{
    for (const AttachedModule &module : modules) {
        for (const char *type : types) {
            if (module.type == QLatin1String(type))
                return true;
        }
    }
    return false;
}

void printSnapshotLine(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}
} // namespace

SnapshotRunner::SnapshotRunner(Options options, AppModel &model, AppSettings &settings, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_model(model)
    , m_settings(settings)
{
}

SnapshotRunner::~SnapshotRunner()
{
    delete m_window;
}

QList<SnapshotRunner::Page> SnapshotRunner::pageList(const QList<AttachedModule> &modules)
{
    QList<Page> pages{{NavItem::overview, QStringLiteral("overview")}, {NavItem::diveVezPage, QStringLiteral("divevez")}};
    if (hasModuleOfType(modules, {"VIVO_CUBE"}))
        pages << Page{NavItem::dezeRude, QStringLiteral("dezerude")};
    if (hasModuleOfType(modules, {"KNOB_KEY", "DOT_KEY"}))
        pages << Page{NavItem::controls, QStringLiteral("controls")};
    if (hasModuleOfType(modules, {"SENSE_CUBE"}))
        pages << Page{NavItem::ruvuzIvod, QStringLiteral("ruvuzivod")};
    pages << Page{NavItem::barSystem, QStringLiteral("barsystem")} << Page{NavItem::apps, QStringLiteral("apps")}
          << Page{NavItem::cubeCards, QStringLiteral("cubecards")} << Page{NavItem::screensavers, QStringLiteral("screensavers")}
          << Page{NavItem::logs, QStringLiteral("logs")};
    return pages;
}

bool SnapshotRunner::isBlank(const QImage &image)
{
    const qsizetype bytes = image.sizeInBytes();
    if (image.isNull() || bytes <= 0)
        return true;
    const uchar *data = image.constBits();
    const qsizetype step = bytes < 16000 ? 4 : bytes / 4000;
    int lit = 0;
    for (qsizetype at = 0; at < bytes && lit < 10; at += step)
        lit += data[at] != 0 ? 1 : 0;
    return lit < 10;
}

QPalette SnapshotRunner::passPalette(bool dark)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = fusion ? fusion->standardPalette() : QPalette();
    if (dark) {
        const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xee, 0xee, 0xee), button(0x3a, 0x3a, 0x3a);
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::AlternateBase, window);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Button, button);
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::ToolTipBase, button);
        palette.setColor(QPalette::ToolTipText, text);
        palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
        palette.setColor(QPalette::Highlight, QColor(0x3d, 0x8b, 0xfd));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::Link, QColor(0x6c, 0xa8, 0xff));
        palette.setColor(QPalette::Mid, QColor(0x50, 0x50, 0x50));
        palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
        palette.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
        // setColor() without a group sets every group: disabled controls must look so.
        const QColor dimmed(0x7a, 0x7a, 0x7a);
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, role, dimmed);
    }
    // No window here is ever active: draw each as if it were.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        palette.setColor(QPalette::Inactive, r, palette.color(QPalette::Active, r));
    }
    return palette;
}

QCoro::Task<int> SnapshotRunner::run()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    SnapshotSeed::seed(m_model, m_settings);
    co_await fetchCatalogue();
    const bool showedActivity = m_model.showActivity();
    m_window = MainWindowFactory::create(m_model, m_settings);
    m_window->setWindowTitle(QStringLiteral("Quillmor"));
    m_window->resize(kSnapshotMainSize);
    m_window->show();
    m_pages = pageList(m_model.modules());

    if (co_await pass(false))
        co_await pass(true);

    m_model.setShowActivity(showedActivity);
    printSnapshotLine(summary());
    co_return 0;
}

QCoro::Task<bool> SnapshotRunner::pass(bool dark)
{
    const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
    QApplication::setPalette(passPalette(dark));
    m_model.setShowActivity(false);
    for (int n = 0; n < m_pages.size(); ++n) {
        m_model.setNav(m_pages.at(n).page);
        co_await pause(n == 0 ? kSnapshotFirstPageWait : kSnapshotPageWait);
        if (m_pages.at(n).page == NavItem::overview) {
            SnapshotSeed::seedDoctor(m_model, m_settings);
            co_await pause(kSnapshotDoctorWait);
        }
        capture(QStringLiteral("%1-%2-%3").arg(n + 1, 2, 10, QLatin1Char('0')).arg(m_pages.at(n).slug, look), m_window);
    }
    m_model.setShowActivity(true);
    m_model.setNav(NavItem::diveVezPage);
    co_await pause(kSnapshotActivityWait);
    capture(QStringLiteral("20-divevez-with-activity-") + look, m_window);
    m_model.setShowActivity(false);
    if (m_options.quick)
        co_return false;

    const QSize frame = m_window->size();
    m_window->resize(kSnapshotNarrowSize);
    m_model.setNav(NavItem::apps);
    co_await pause(kSnapshotWindowWait);
    capture(QStringLiteral("21-apps-narrow-") + look, m_window);

    m_window->resize(kSnapshotFullSize);
    for (const char *slug : kSnapshotFullPages) {
        const auto page = std::find_if(m_pages.cbegin(), m_pages.cend(),
                                       [slug](const Page &listed) { return listed.slug == QLatin1String(slug); });
        if (page == m_pages.cend())
            continue;
        m_model.setNav(page->page);
        co_await pause(kSnapshotWindowWait);
        if (page->page == NavItem::overview) {
            SnapshotSeed::seedDoctor(m_model, m_settings);
            co_await pause(kSnapshotFullDoctorWait);
        }
        capture(QStringLiteral("30-") + page->slug + QStringLiteral("-full-") + look, m_window);
    }
    m_window->resize(frame);

    SoftwareArea &software = m_model.software();
    m_model.setNav(NavItem::apps);
    co_await pause(kSnapshotListPageWait);
    for (const auto &[picture, package] : snapshotApps()) {
        software.setSelectedApp(package);
        co_await pause(kSnapshotPageWait);
        capture(QStringLiteral("40-apps-") + picture.name + QLatin1Char('-') + look, m_window);
    }
    if (!software.storeApps().isEmpty()) {
        software.setSelectedApp(software.storeApps().constFirst().package);
        co_await pause(kSnapshotPageWait);
        capture(QStringLiteral("40-apps-marketplace-") + look, m_window);
    }

    m_model.setNav(NavItem::cubeCards);
    co_await pause(kSnapshotListPageWait);
    for (const Theme card : kSnapshotCubeCards) {
        m_model.cube().setSelectedAddon(card);
        co_await pause(kSnapshotPageWait);
        capture(QStringLiteral("40-cubecards-") + card.rawValue() + QLatin1Char('-') + look, m_window);
    }

    for (SettingsTab tab : SettingsTabs::all()) {
        SettingsTabs::store(tab);
        auto *view = new SettingsWindowView(SettingsBinding::panes(m_model, m_settings));
        co_await captureWindow(view, kSnapshotSettingsSize, QStringLiteral("60-settings-") + SettingsTabs::rawValue(tab) + QLatin1Char('-') + look);
    }
    for (HelpTopic topic : HelpTopics::all()) {
        HelpTopics::store(topic);
        co_await captureWindow(new HelpView, kSnapshotHelpSize, QStringLiteral("70-help-") + HelpTopics::rawValue(topic) + QLatin1Char('-') + look);
    }
    PeopleWindow::showWindow();
    if (PeopleWindow *people = PeopleWindow::instance()) {
        people->resize(kSnapshotPeopleSize);
        co_await pause(kSnapshotWindowWait);
        capture(QStringLiteral("80-people-") + look, people);
        people->close();
    }
    // The sheet in the middle of a scan: told so through its own state, the model's scan is
    // never started.
    auto *sheet = new ConnectView(true);
    const QDateTime scanStarted = Timing::now();
    sheet->setSource([this, scanStarted] {
        ConnectView::State state = ViewStates::connect(m_model);
        state.isScanning = true;
        state.scanStartedAt = scanStarted;
        return state;
    });
    co_await captureWindow(sheet, kSnapshotConnectSize, QStringLiteral("50-connect-sheet-") + look);
    co_return true;
}

QCoro::Task<> SnapshotRunner::fetchCatalogue()
{
    const SoftwareSeams &seams = m_model.environment().software;
    const VendorHosts hosts = seams.hosts ? *seams.hosts : VendorHosts::fromUserDefaults();
    const QSslConfiguration tls = seams.tls ? *seams.tls : QSslConfiguration::defaultConfiguration();
    auto record = std::make_shared<SnapshotCatalogue>();
    fetchSnapshotCatalogue(record, hosts, tls);
    const qint64 deadline = Timing::monotonicMs() + Timing::msecs(kSnapshotCatalogueWait);
    while (!record->done && Timing::monotonicMs() < deadline)
        co_await pause(kSnapshotCatalogueSlice);
    if (record->done)
        SnapshotSeed::seedCatalogue(m_model, record->apps, record->screensavers);
    else
        SnapshotSeed::seedCatalogue(m_model, {}, {});
}

QCoro::Task<> SnapshotRunner::captureWindow(QWidget *window, QSize size, const QString &name)
{
    QPointer<QWidget> shown(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(size.width(), qMax(size.height(), window->minimumHeight()));
    window->show();
    co_await pause(kSnapshotWindowWait);
    if (shown) {
        capture(name, shown);
        shown->close();
    }
}

QCoro::Task<> SnapshotRunner::pause(double seconds)
{
    co_await QCoro::sleepFor(Timing::duration(seconds));
}

void SnapshotRunner::capture(const QString &name, QWidget *widget)
{
    if (!widget) {
        printSnapshotLine(QStringLiteral("snapshots: nothing captured for ") + name);
        return;
    }
    const QImage image = widget->grab().toImage();
    if (image.width() < 11 || isBlank(image)) {
        printSnapshotLine(QStringLiteral("snapshots: nothing captured for ") + name);
        return;
    }
    const QString file = name + QStringLiteral(".png");
    image.save(QDir(m_options.out).filePath(file), "PNG");
    // Listed also when the write failed, as the run's record of what it took.
    m_written << file;
}

QString SnapshotRunner::summary() const
{
    QString text = QStringLiteral("snapshots: wrote %1 files to %2").arg(m_written.size()).arg(m_options.out);
    for (const QString &file : m_written)
        text += QStringLiteral("\n  ") + file;
    return text;
}
