/*
 * Builds the Music settings section, holding the player controls when the context provides them
 * and left empty otherwise.
 */
#include "feeds/music/MusicPane.h"

#include "views/FormSection.h"

namespace MusicPane {

QWidget *make(const PaneContext &context)
{
    auto *section = new FormSection(QStringLiteral("Music"));
    section->setObjectName(QStringLiteral("musicSettings"));
    if (context.playerControls)
        section->addRow(context.playerControls());
    return section;
}

} // namespace MusicPane
