#pragma once

// The parts of the Apps page's detail pane; only the page's own sources include this.

#include "software/pages/AppsView.h"
#include "feeds/PageInfo.h"
#include "views/FormSection.h"

#include <QWidget>

class AppIcon;
class QCheckBox;
class QVBoxLayout;
class StatusLabel;

// The card of an app on the Quillmor page: a switch, and a hint while the page is not
// published yet.
class AppsView::CardSection : public FormSection
{
    Q_OBJECT
public:
    explicit CardSection(AppsView *page, QWidget *parent = nullptr);

    void setValues(const QString &cardId, bool known);

    QCheckBox *cardSwitch() const { return m_switch; }
    StatusLabel *unknownLine() const { return m_unknown; }
    QWidget *publishRow() const { return m_publishRow; }

private:
    AppsView *m_page;
    QString m_cardId;
    StatusLabel *m_unknown;
    QCheckBox *m_switch;
    QWidget *m_publishRow;
};

// A companion page's detail: title, description and install controls; its card; its
// settings; the package.
class AppsView::CompanionDetail : public QWidget
{
    Q_OBJECT
public:
    explicit CompanionDetail(AppsView *page, QWidget *parent = nullptr);

    void present(const PageInfo &row);

    DetailTitle *title() const { return m_title; }
    InstallControls *controls() const { return m_controls; }
    CardSection *cards() const { return m_cards; }
    QWidget *settings() const { return m_settings; }
    AppDetailsSection *details() const { return m_details; }

private:
    AppsView *m_page;
    QString m_pageId;
    AppIcon *m_icon;
    DetailTitle *m_title;
    QLabel *m_blurb;
    InstallControls *m_controls;
    CardSection *m_cards;
    QVBoxLayout *m_settingsSlot;
    QWidget *m_settings = nullptr;
    AppDetailsSection *m_details;
};

// A catalogue or firmware app's detail: title, summary and controls; its card; what is new;
// the package and the app's own web page.
class AppsView::EntryDetail : public QWidget
{
    Q_OBJECT
public:
    explicit EntryDetail(AppsView *page, QWidget *parent = nullptr);

    void present(const Entry &entry);

    DetailTitle *title() const { return m_title; }
    FirmwareControls *firmware() const { return m_firmware; }
    QPushButton *firmwareUpdate() const { return m_firmwareUpdate; }
    InstallControls *controls() const { return m_controls; }
    CardSection *cards() const { return m_cards; }
    FormSection *whatsNew() const { return m_whatsNew; }
    AppDetailsSection *details() const { return m_details; }

private:
    AppsView *m_page;
    FormSection *m_titleSection;
    AppIcon *m_icon;
    DetailTitle *m_title;
    QLabel *m_summary;
    FirmwareControls *m_firmware;
    QPushButton *m_firmwareUpdate;
    InstallControls *m_controls;
    CardSection *m_cards;
    FormSection *m_whatsNew;
    QLabel *m_changeLog;
    AppDetailsSection *m_details;
};
