/*
 * Builds the Help content as a splitter with a topic list on one side and a stack of scrolling
 * pages on the other. Both are filled in HelpTopics::all() order, so a topic has the same index in
 * each. showTopic drives both from code; followSelection handles the user's picks, stores the
 * topic and switches the page. Each page is built once and ends with a button to the manual's
 * chapter, which shows the address when no browser takes it.
 */
#include "window/HelpView.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "platform/SchemeHandlers.h"
#include "views/labels/StatusLabel.h"
#include "window/HelpContent.h"
#include "window/HelpStep.h"
#include "window/HelpWindow.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kHelpSidebarMin = 250;
constexpr int kHelpSidebarIdeal = 270;
constexpr int kHelpSidebarMax = 320;
constexpr int kHelpDetailInset = 24;
constexpr int kHelpDetailSpacing = 14;
constexpr int kHelpDetailMaxWidth = 620;
constexpr int kHelpTopicSymbol = 16;

QLabel *helpParagraph(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// Turns one HelpItem into its widget. A kind outside the cases falls through the switch to a plain
// paragraph.
QWidget *helpItemView(const HelpItem &item, QWidget *parent)
{
    switch (item.kind) {
    case HelpItem::Kind::text:
        return helpParagraph(item.text, parent);
    case HelpItem::Kind::heading: {
        QLabel *heading = helpParagraph(item.text, parent);
        DesignKit::style(heading, DesignKit::FontRole::headline);
        return heading;
    }
    case HelpItem::Kind::step:
        return new HelpStep(item.symbol, item.title, item.text, parent);
    case HelpItem::Kind::attention:
        return new StatusLabel(item.text, StatusKind::attention, parent);
    case HelpItem::Kind::note: {
        QLabel *note = helpParagraph(item.text, parent);
        DesignKit::style(note, DesignKit::ColorRole::secondaryLabel);
        return note;
    }
    }
    return helpParagraph(item.text, parent);
}
} // namespace

HelpView::HelpView(const SchemeHandlers *handlers, QWidget *parent)
    : QWidget(parent)
    , m_handlers(handlers ? *handlers : SchemeHandlers::system())
    , m_sidebar(new QListWidget(this))
    , m_pages(new QStackedWidget(this))
{
    setMinimumSize(minimumSize);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    m_sidebar->setMinimumWidth(kHelpSidebarMin);
    m_sidebar->setMaximumWidth(kHelpSidebarMax);
    m_sidebar->setIconSize(QSize(kHelpTopicSymbol, kHelpTopicSymbol));
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    // The sidebar item and its page are added in the same loop, so row i and page i are always the
    // same topic. Each item keeps its raw name under UserRole for followSelection.
    for (HelpTopic topic : HelpTopics::all()) {
        auto *item = new QListWidgetItem(SymbolIcons::icon(HelpTopics::symbol(topic)), HelpTopics::title(topic), m_sidebar);
        item->setData(Qt::UserRole, HelpTopics::rawValue(topic));
        m_pages->addWidget(buildTopicPage(topic));
    }
    splitter->addWidget(m_sidebar);
    splitter->addWidget(m_pages);
    splitter->setStretchFactor(1, 1);
    // setSizes spreads these in proportion to the splitter's width, so the pages get most of it.
    // The sidebar stays between 250 and 320 pixels wide.
    splitter->setSizes({kHelpSidebarIdeal, 1000});

    // The stored topic is shown before followSelection is connected, so this first selection does
    // not store the topic again.
    showTopic(HelpTopics::stored());
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, &HelpView::followSelection);
}

QWidget *HelpView::buildTopicPage(HelpTopic topic)
{
    auto *scroll = new QScrollArea(m_pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // An always-visible vertical bar keeps the column's width the same whether or not the page
    // scrolls.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *column = new QWidget(scroll);
    // The column is capped at 620 plus both insets, 668 pixels, and setAlignment below pins it to
    // the top leading corner.
    column->setMaximumWidth(kHelpDetailMaxWidth + 2 * kHelpDetailInset);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(kHelpDetailInset, kHelpDetailInset, kHelpDetailInset, kHelpDetailInset);
    layout->setSpacing(kHelpDetailSpacing);

    QLabel *heading = helpParagraph(HelpTopics::title(topic), column);
    QFont headingFont = DesignKit::font(DesignKit::FontRole::title3);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    for (const HelpItem &item : HelpContent::items(topic))
        layout->addWidget(helpItemView(item, column));

    auto *divider = new QFrame(column);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    auto *manual = new QPushButton(QStringLiteral("Open This Topic in the Manual"), column);
    manual->setObjectName(QStringLiteral("openManual"));
    layout->addWidget(manual, 0, Qt::AlignLeading);
    // Said below the button when no browser takes the address, with the address to copy;
    // made at the first such click.
    connect(manual, &QPushButton::clicked, column, [this, topic, column, layout, manual] {
        // Starting the desktop's opener says nothing of whether a browser takes the address:
        // without one for "https" the click would end in a log line only.
        const bool opened = m_handlers.handles(HelpWindow::manualURL(topic).scheme()) && HelpWindow::openManual(topic);
        // The failure label is looked up by name, so repeated failing clicks reuse one label
        // instead of stacking new ones.
        auto *failure = column->findChild<StatusLabel *>(QStringLiteral("manualFailure"));
        if (!failure && !opened) {
            failure = new StatusLabel(QStringLiteral("No browser answered. The manual is at ")
                                          + HelpWindow::manualURL(topic).toString() + QLatin1Char('.'),
                                      StatusKind::failed, column);
            failure->setObjectName(QStringLiteral("manualFailure"));
            failure->textLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // The message is inserted right after the button and ahead of the trailing stretch, so
            // it sits under the button.
            layout->insertWidget(layout->indexOf(manual) + 1, failure);
        }
        // A later successful click hides an existing message, and a new failure shows it again.
        if (failure)
            failure->setVisible(!opened);
    });
    layout->addStretch(1);

    scroll->setWidget(column);
    scroll->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return scroll;
}

QWidget *HelpView::topicPage(HelpTopic topic) const
{
    // This relies on page order matching HelpTopics::all(). An unknown topic gives index -1, for
    // which widget() returns null.
    return m_pages->widget(int(HelpTopics::all().indexOf(topic)));
}

HelpTopic HelpView::currentTopic() const
{
    return HelpTopics::all().value(m_pages->currentIndex(), HelpTopic::connecting);
}

void HelpView::showTopic(HelpTopic topic)
{
    const int index = int(HelpTopics::all().indexOf(topic));
    m_pages->setCurrentIndex(index);
    // The row is set only when it differs. Setting it changes the selection, so followSelection
    // then stores the topic.
    if (m_sidebar->currentRow() != index)
        m_sidebar->setCurrentRow(index);
}

void HelpView::followSelection()
{
    const QList<QListWidgetItem *> selected = m_sidebar->selectedItems();
    if (selected.isEmpty()) {
        // A click on empty space: the topic shown stays selected.
        m_sidebar->setCurrentRow(m_pages->currentIndex());
        return;
    }
    const auto topic = HelpTopics::fromRawValue(selected.first()->data(Qt::UserRole).toString());
    if (!topic)
        return;
    HelpTopics::store(*topic);
    m_pages->setCurrentIndex(int(HelpTopics::all().indexOf(*topic)));
}
