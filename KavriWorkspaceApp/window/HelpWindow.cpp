#include "window/HelpWindow.h"
#include "core/AppLogging.h"

#include "design/DesignKit.h"
#include "views/Footnote.h"
#include "design/SymbolIcons.h"
#include "app/WindowOpener.h"
#include "window/SingleWindow.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// The online manual's home; the chapters hang off it as anchors.
constexpr auto kManualAddress = "https://quillmor.tavelmoor.nl/manual/";

constexpr QSize kDefaultSize(760, 560);
constexpr QSize kMinimumSize(640, 420);
constexpr int kSidebarMin = 250;
constexpr int kSidebarIdeal = 270;
constexpr int kSidebarMax = 320;
constexpr int kDetailInset = 24;
constexpr int kDetailSpacing = 14;
constexpr int kDetailMaxWidth = 620;
constexpr int kTopicSymbol = 16;

void openInBrowser(const QUrl &url)
{
    if (!QDesktopServices::openUrl(url))
        qCWarning(lcHelpWindow) << "could not open" << url.toString() << "in a browser";
}
} // namespace

QUrl HelpWindow::manualURL()
{
    static const QUrl url(QString::fromLatin1(kManualAddress));
    return url;
}

void HelpWindow::open(HelpTopic topic)
{
    HelpTopics::store(topic);
    if (HelpWindow *window = instance())
        window->showTopic(topic);
    if (WindowOpener::open(WindowOpener::Window::help))
        return;
    openInBrowser(manualURL());
}

void HelpWindow::openManual(std::optional<HelpTopic> topic)
{
    if (!topic) {
        openInBrowser(manualURL());
        return;
    }
    const QUrl chapter(manualURL().toString(QUrl::FullyEncoded) + QLatin1Char('#') + HelpTopics::anchor(*topic),
                       QUrl::StrictMode);
    openInBrowser(chapter.isValid() ? chapter : manualURL());
}

void HelpWindow::showWindow()
{
    SingleWindow<HelpWindow>::bringForward([] { return new HelpWindow; },
                                           [](HelpWindow *shown) { shown->showTopic(HelpTopics::stored()); });
}

HelpWindow *HelpWindow::instance()
{
    return SingleWindow<HelpWindow>::instance();
}

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_sidebar(new QListWidget(this))
    , m_pages(new QStackedWidget(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("help"));
    setWindowTitle(QStringLiteral("Quillmor Help"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    m_sidebar->setMinimumWidth(kSidebarMin);
    m_sidebar->setMaximumWidth(kSidebarMax);
    m_sidebar->setIconSize(QSize(kTopicSymbol, kTopicSymbol));
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    for (HelpTopic topic : HelpTopics::all()) {
        auto *item = new QListWidgetItem(SymbolIcons::icon(HelpTopics::symbol(topic)), HelpTopics::title(topic), m_sidebar);
        item->setData(Qt::UserRole, HelpTopics::rawValue(topic));
        m_pages->addWidget(buildTopicPage(topic));
    }
    splitter->addWidget(m_sidebar);
    splitter->addWidget(m_pages);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({kSidebarIdeal, kDefaultSize.width() - kSidebarIdeal});

    showTopic(HelpTopics::stored());
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, &HelpWindow::followSelection);
}

QWidget *HelpWindow::buildTopicPage(HelpTopic topic)
{
    auto *scroll = new QScrollArea(m_pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *column = new QWidget(scroll);
    column->setMaximumWidth(kDetailMaxWidth + 2 * kDetailInset);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(kDetailInset, kDetailInset, kDetailInset, kDetailInset);
    layout->setSpacing(kDetailSpacing);

    auto *heading = new QLabel(HelpTopics::title(topic), column);
    heading->setTextFormat(Qt::PlainText);
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont headingFont = DesignKit::font(DesignKit::FontRole::title3);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    // The topic's own text is not written into the window yet; the manual has it.
    layout->addWidget(new Footnote(QStringLiteral("This topic is in the online manual."), column));

    auto *divider = new QFrame(column);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    auto *manual = new QPushButton(QStringLiteral("Open This Topic in the Manual"), column);
    connect(manual, &QPushButton::clicked, this, [topic] { HelpWindow::openManual(topic); });
    layout->addWidget(manual, 0, Qt::AlignLeading);
    layout->addStretch(1);

    scroll->setWidget(column);
    scroll->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return scroll;
}

HelpTopic HelpWindow::currentTopic() const
{
    return HelpTopics::all().value(m_pages->currentIndex(), HelpTopic::connecting);
}

void HelpWindow::showTopic(HelpTopic topic)
{
    const int index = int(HelpTopics::all().indexOf(topic));
    m_pages->setCurrentIndex(index);
    if (m_sidebar->currentRow() != index)
        m_sidebar->setCurrentRow(index);
}

void HelpWindow::followSelection()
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
