/*
 * Sets up a frameless scroll area whose content is a vertical form with a fixed inset and wide
 * spacing, ending in a stretch. addSection puts each new section just above that stretch, so
 * sections stack at the top in the order they are added.
 */
#include "settings/SettingsPane.h"

#include "design/DesignKit.h"
#include "views/FormSection.h"

#include <QVBoxLayout>

namespace {
constexpr int kSettingsPaneInset = 20;
} // namespace

SettingsPane::SettingsPane(int paneHeight, QWidget *parent)
    : QScrollArea(parent)
    , m_paneHeight(paneHeight)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(this);
    m_form = new QVBoxLayout(content);
    m_form->setContentsMargins(kSettingsPaneInset, kSettingsPaneInset, kSettingsPaneInset, kSettingsPaneInset);
    m_form->setSpacing(DesignKit::Spacing::wide);
    m_form->addStretch(1);
    setWidget(content);
}

FormSection *SettingsPane::addSection(const QString &header)
{
    auto *section = new FormSection(header, widget());
    m_form->insertWidget(m_form->count() - 1, section);
    return section;
}
