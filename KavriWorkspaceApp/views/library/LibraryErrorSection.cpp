/*
 * Shows failure texts as failed-kind status lines that can be selected, in a section that hides
 * when there are none. setTexts grows a pool of lines as needed, fills the first ones and hides
 * the rest. shownTexts reads the visible lines back.
 */
#include "views/library/LibraryErrorSection.h"

#include "views/labels/StatusLabel.h"

#include <QLabel>

LibraryErrorSection::LibraryErrorSection(QWidget *parent)
    : FormSection(QString(), parent)
{
    // The section stays hidden until setTexts receives a non-empty list.
    hide();
}

QStringList LibraryErrorSection::texts(const std::optional<QString> &appStoreError,
                                       const std::optional<QString> &barAppError, bool includeBarApps)
{
    QStringList list;
    if (appStoreError)
        list << *appStoreError;
    if (includeBarApps && barAppError)
        list << *barAppError;
    return list;
}

void LibraryErrorSection::setTexts(const QStringList &texts)
{
    // Lines are created on demand and never removed. If 3 texts are followed by 1, lines two and
    // three are only hidden.
    while (m_lines.size() < texts.size()) {
        auto *line = new StatusLabel(QString(), StatusKind::failed);
        line->textLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        addRow(line);
        m_lines << line;
    }
    for (int i = 0; i < m_lines.size(); ++i) {
        m_lines[i]->setVisible(i < texts.size());
        if (i < texts.size())
            m_lines[i]->setText(texts[i]);
    }
    setVisible(!texts.isEmpty());
}

QStringList LibraryErrorSection::shownTexts() const
{
    QStringList list;
    for (const StatusLabel *line : m_lines) {
        // isHidden checks each line's own hidden flag, so this works even while the whole section
        // is hidden.
        if (!line->isHidden())
            list << line->text();
    }
    return list;
}
