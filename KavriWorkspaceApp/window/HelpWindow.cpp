/*
 * Opens help either in the single Help window, managed through SingleWindow, or in the default
 * browser at the manual's address plus the topic's anchor. open stores the topic first, so a
 * window that reads the stored topic also shows it.
 */
#include "window/HelpWindow.h"
#include "core/AppLogging.h"

#include "window/HelpView.h"
#include "window/SingleWindow.h"
#include "window/WindowOpener.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace {
// The online manual's home; the chapters hang off it as anchors.
constexpr auto kHelpManualAddress = "https://quillmor.tavelmoor.nl/manual/";

constexpr QSize kHelpWindowSize(760, 560);

bool openHelpInBrowser(const QUrl &url)
{
    // A false return means no handler took the address. It is logged under lcHelpWindow and passed
    // on to the caller.
    if (QDesktopServices::openUrl(url))
        return true;
    qCWarning(lcHelpWindow) << "could not open" << url.toString() << "in a browser";
    return false;
}
} // namespace

QUrl HelpWindow::manualURL()
{
    // Parsed once, on the first call, and then reused.
    static const QUrl url(QString::fromLatin1(kHelpManualAddress));
    return url;
}

void HelpWindow::open(HelpTopic topic)
{
    HelpTopics::store(topic);
    if (HelpWindow *window = instance())
        window->showTopic(topic);
    // Only when the opener reports false does open fall back to the browser, and then to the
    // manual's home without the topic's anchor.
    if (WindowOpener::open(WindowOpener::Window::help))
        return;
    openHelpInBrowser(manualURL());
}

QUrl HelpWindow::manualURL(std::optional<HelpTopic> topic)
{
    if (!topic)
        return manualURL();
    // Built from the fully encoded base, then '#' and the anchor, and parsed strictly. An anchor
    // that makes the address invalid falls back to the plain manual address.
    const QUrl chapter(manualURL().toString(QUrl::FullyEncoded) + QLatin1Char('#') + HelpTopics::anchor(*topic),
                       QUrl::StrictMode);
    return chapter.isValid() ? chapter : manualURL();
}

bool HelpWindow::openManual(std::optional<HelpTopic> topic)
{
    return openHelpInBrowser(manualURL(topic));
}

void HelpWindow::showWindow()
{
    // The second callback gets the shown window and moves it to the stored topic.
    SingleWindow<HelpWindow>::bringForward([] { return new HelpWindow; },
                                           [](HelpWindow *shown) { shown->showTopic(HelpTopics::stored()); });
}

HelpWindow *HelpWindow::instance()
{
    return SingleWindow<HelpWindow>::instance();
}

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_view(new HelpView(nullptr, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("help"));
    setWindowTitle(QStringLiteral("Quillmor Help"));
    resize(kHelpWindowSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

HelpTopic HelpWindow::currentTopic() const
{
    return m_view->currentTopic();
}

void HelpWindow::showTopic(HelpTopic topic)
{
    m_view->showTopic(topic);
}

QListWidget *HelpWindow::sidebar() const
{
    return m_view->sidebar();
}
