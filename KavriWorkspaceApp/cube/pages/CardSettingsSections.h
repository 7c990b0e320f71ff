#pragma once

#include "core/AppSettings.h"
#include "core/shared/Theme.h"

#include <QWidget>

#include <functional>

class FormSection;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
struct PaneContext;

// The settings that shape one kind of cube card, as zero or one form section. A kind that is
// also a companion page (weather, the coins, calendar, Claude, music) shows that page's own
// settings pane; the date format and the picture file are the cube's own sections. Every
// control writes straight into the settings; the controls show what the settings hold and
// follow them when they change. Live kinds get no section.
class CardSettingsSections : public QWidget
{
    Q_OBJECT
public:
    // What a companion page's pane is made with, by the page's id; without it a kind that is a
    // companion page shows no section.
    using PaneContexts = std::function<PaneContext(const QString &pageId)>;

    CardSettingsSections(Theme kind, AppSettings &settings, const PaneContexts &paneContexts = {},
                         QWidget *parent = nullptr);
    ~CardSettingsSections() override;

    // The companion page whose pane card `kind` shows: every coin card shows the one of
    // "crypto"; empty for a kind that is no page's.
    static QString pageOf(Theme kind);

    Theme kind() const { return m_kind; }
    // The one section; null for kinds without settings.
    FormSection *section() const { return m_section; }

    // The controls, null unless the kind shows them.
    QPushButton *dateStyleButton(AppSettings::DateStyle style) const;
    QCheckBox *weekdayBox() const { return m_weekday; }
    QCheckBox *yearBox() const { return m_year; }
    QLabel *pictureLabel() const { return m_pictureText; }
    QPushButton *pictureButton() const { return m_pictureButton; }

private:
    void buildPicture();
    void buildDate();
    void showSettings();

    Theme m_kind;
    AppSettings &m_settings;
    FormSection *m_section = nullptr;

    QButtonGroup *m_dateStyles = nullptr;
    QCheckBox *m_weekday = nullptr;
    QCheckBox *m_year = nullptr;
    QLabel *m_pictureText = nullptr;
    QPushButton *m_pictureButton = nullptr;
};
