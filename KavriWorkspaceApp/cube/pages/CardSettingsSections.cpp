#include "cube/pages/CardSettingsSections.h"

#include "cube/pages/CubeCardsView.h"
#include "feeds/PageCatalogue.h"
#include "feeds/PaneContext.h"
#include "views/FormSection.h"
#include "views/rows/PaneRows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct CardSettingsDateChoice {
    const char *label;
    AppSettings::DateStyle style;
};

constexpr CardSettingsDateChoice kCardSettingsDateStyles[] = {
    {"Long", AppSettings::DateStyle::long_},
    {"Short", AppSettings::DateStyle::short_},
    {"Numeric", AppSettings::DateStyle::numeric},
};

} // namespace

CardSettingsSections::CardSettingsSections(Theme kind, AppSettings &settings, const PaneContexts &paneContexts,
                                           QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_settings(settings)
{
    setObjectName(kind.rawValue() + QStringLiteral("CardSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    switch (kind.kind()) {
    case Theme::weather:
    case Theme::music:
    case Theme::claude:
    case Theme::crypto:
    case Theme::crypto2:
    case Theme::crypto3:
    case Theme::crypto4:
    case Theme::crypto5:
    case Theme::calendar: {
        // The page's own pane, the same the Apps page shows for it.
        const PageInfo *page = PageCatalogue::find(pageOf(kind));
        if (page && page->pane && paneContexts) {
            if (QWidget *pane = page->pane(paneContexts(page->id))) {
                pane->setParent(this);
                layout->addWidget(pane);
                m_section = qobject_cast<FormSection *>(pane);
            }
        }
        return;
    }
    case Theme::picture:
        buildPicture();
        break;
    case Theme::date:
        buildDate();
        break;
    case Theme::cpu:
    case Theme::network:
    case Theme::battery:
    case Theme::disk:
    case Theme::worldclock:
    case Theme::diskio:
    case Theme::topcpu:
    case Theme::uptime:
    case Theme::clock:
        // The bar draws these live; nothing here shapes them.
        break;
    }
    if (m_section)
        layout->addWidget(m_section);
    showSettings();
}

CardSettingsSections::~CardSettingsSections() = default;

QString CardSettingsSections::pageOf(Theme kind)
{
    switch (kind.kind()) {
    case Theme::crypto:
    case Theme::crypto2:
    case Theme::crypto3:
    case Theme::crypto4:
    case Theme::crypto5:
        return Theme(Theme::crypto).rawValue();
    case Theme::weather:
    case Theme::music:
    case Theme::claude:
    case Theme::calendar:
        return kind.rawValue();
    default:
        return {};
    }
}

QPushButton *CardSettingsSections::dateStyleButton(AppSettings::DateStyle style) const
{
    return m_dateStyles ? qobject_cast<QPushButton *>(m_dateStyles->button(int(style))) : nullptr;
}

void CardSettingsSections::buildPicture()
{
    m_section = new FormSection(QStringLiteral("Picture"), this);
    m_pictureText = new QLabel;
    m_pictureButton = new QPushButton;
    m_pictureButton->setAutoDefault(false);
    m_section->addRow(PaneRows::titled(QStringLiteral("Picture"), PaneRows::textAndButton(m_pictureText, m_pictureButton)));
    // The row follows the stored path, so nothing waits for the chooser to finish.
    connect(m_pictureButton, &QPushButton::clicked, this, [this] { CubeCardsView::choosePicture(m_settings, window()); });
    connect(&m_settings, &AppSettings::vivoPicturePathChanged, this, &CardSettingsSections::showSettings);
}

void CardSettingsSections::buildDate()
{
    m_section = new FormSection(QStringLiteral("Date"), this);
    m_dateStyles = new QButtonGroup(this);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (const CardSettingsDateChoice &choice : kCardSettingsDateStyles) {
        auto *segment = new QPushButton(QString::fromUtf8(choice.label));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        m_dateStyles->addButton(segment, int(choice.style));
        segments->addWidget(segment);
    }
    m_section->addRow(PaneRows::titled(QStringLiteral("Style"), segments));
    connect(m_dateStyles, &QButtonGroup::idClicked, this,
            [this](int style) { m_settings.setDateStyle(AppSettings::DateStyle(style)); });

    m_weekday = new QCheckBox(QStringLiteral("Weekday"));
    m_year = new QCheckBox(QStringLiteral("Year"));
    m_section->addRow(m_weekday);
    m_section->addRow(m_year);
    connect(m_weekday, &QCheckBox::clicked, this, [this](bool on) { m_settings.setDateShowWeekday(on); });
    connect(m_year, &QCheckBox::clicked, this, [this](bool on) { m_settings.setDateShowYear(on); });

    for (auto changed : {&AppSettings::dateStyleChanged, &AppSettings::dateShowWeekdayChanged, &AppSettings::dateShowYearChanged})
        connect(&m_settings, changed, this, &CardSettingsSections::showSettings);
}

void CardSettingsSections::showSettings()
{
    if (m_dateStyles) {
        if (QAbstractButton *button = m_dateStyles->button(int(m_settings.dateStyle())))
            button->setChecked(true);
        m_weekday->setChecked(m_settings.dateShowWeekday());
        m_year->setChecked(m_settings.dateShowYear());
    }
    if (m_pictureButton) {
        const QString path = m_settings.vivoPicturePath();
        m_pictureText->setText(path.isEmpty() ? QStringLiteral("None chosen") : QFileInfo(path).fileName());
        m_pictureButton->setText(path.isEmpty() ? QStringLiteral("Choose…") : QStringLiteral("Change…"));
    }
}
