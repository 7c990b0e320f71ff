/*
 * Builds the Headlines pane: a picker filled from NewsFeed::sources(), with each id as item data,
 * kept in step with the saved source both ways. User choices write the setting through activated.
 * Setting changes reselect the item with signals blocked, and a saved id not in the list leaves
 * nothing selected.
 */
#include "feeds/news/NewsPane.h"

#include "core/AppSettings.h"
#include "feeds/news/NewsFeed.h"
#include "views/rows/PaneRows.h"

#include <QComboBox>

namespace NewsPane {

QWidget *make(const PaneContext &context)
{
    AppSettings &settings = context.settings;
    auto *section = new FormSection(QStringLiteral("Headlines"));
    section->setObjectName(QStringLiteral("headlinesSettings"));
    QComboBox *source = PaneRows::addPicker(section, QStringLiteral("Source"));
    source->setObjectName(QStringLiteral("newsSource"));
    for (const NewsFeed::Source &entry : NewsFeed::sources())
        source->addItem(entry.name, entry.id);
    const auto show = [source, &settings] {
        const QSignalBlocker quiet(source);
        source->setCurrentIndex(source->findData(settings.newsSource()));
    };
    show();
    QObject::connect(source, &QComboBox::activated, section, [source, &settings](int index) {
        settings.setNewsSource(source->itemData(index).toString());
    });
    // The picker is the context object, so this link ends when the picker is destroyed.
    QObject::connect(&settings, &AppSettings::newsSourceChanged, source, show);
    section->setFooter(QStringLiteral("The bar fetches the headlines itself, every 10 minutes."));
    return section;
}

} // namespace NewsPane
