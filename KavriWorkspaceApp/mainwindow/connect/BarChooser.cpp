/*
 * Shows the selected bar's name and link state and, with two or more paired bars, a chevron and a
 * popup menu for switching bars. setState is the only way in: it stores the state, updates the
 * labels, tooltip and accessible name, and rebuilds the menu at once, so the menu always matches
 * the last state set. A click runs openMenu, which pops up the prebuilt menu under the button.
 * Picking a bar emits barChosen with its serial and leaves the actual switch to whoever listens.
 */
#include "mainwindow/connect/BarChooser.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"
#include "window/SettingsWindow.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kBarChooserLineSpacing = 1;
constexpr int kSymbolBox = 24;
} // namespace

BarChooser::BarChooser(QWidget *parent)
    : FaceButton(parent)
    , m_symbol(new SymbolView(u"rectangle.on.rectangle.angled"_symbol, DesignKit::ColorRole::accent, 0, this))
    , m_name(new QLabel(this))
    , m_connection(new ConnectionText(this))
    , m_chevron(new SymbolView(u"chevron.up.chevron.down"_symbol, DesignKit::ColorRole::secondaryLabel, 0, this))
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("barChooser"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(Spacing::compact, Spacing::compact, Spacing::compact, Spacing::compact);
    layout->setSpacing(Spacing::relaxed);

    // The symbol is as tall as a title3 line, so it scales with the text. Its frame is always 24
    // wide and as tall as the symbol.
    m_symbol->setSymbolSize(QFontMetrics(DesignKit::font(DesignKit::FontRole::title3)).height());
    m_symbol->setFrame(QSize(kSymbolBox, m_symbol->symbolSize()));
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(kBarChooserLineSpacing);
    m_name->setTextFormat(Qt::PlainText);
    QFont semibold = font();
    semibold.setWeight(QFont::DemiBold);
    m_name->setFont(semibold);
    // With an Ignored horizontal policy, a long name does not widen the chooser. It is cut to
    // whatever width the layout gives it.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lines->addWidget(m_name);
    m_connection->setFontRole(DesignKit::FontRole::callout);
    lines->addWidget(m_connection);
    // Stretch 1 gives the text column all spare width, which keeps the chevron at the right edge.
    layout->addLayout(lines, 1);

    m_chevron->setSymbolSize(QFontMetrics(DesignKit::font(DesignKit::FontRole::caption)).height());
    layout->addWidget(m_chevron, 0, Qt::AlignVCenter);

    // The parts let presses through, so hover and clicks anywhere on the face reach the button
    // itself.
    for (QWidget *part : {static_cast<QWidget *>(m_symbol), static_cast<QWidget *>(m_name),
                          static_cast<QWidget *>(m_connection), static_cast<QWidget *>(m_chevron)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(this, &QAbstractButton::clicked, this, &BarChooser::openMenu);
    // Until the first real state arrives, the chooser shows "No DiveVez", has no chevron and
    // ignores clicks.
    setState({});
}

bool BarChooser::isSwitchable() const
{
    // One paired bar gives false, even when that bar is the selected one.
    return m_state.paired.size() >= 2;
}

void BarChooser::setState(const State &state)
{
    m_state = state;
    // With no selected bar, the placeholder shows even when bars are paired.
    const QString name = state.selected ? state.selected->name : QStringLiteral("No DiveVez");
    m_name->setText(name);
    m_connection->setState(state.connection);
    m_chevron->setVisible(isSwitchable());
    // Without a menu there is nothing to press: no hover, no focus, clicks ignored.
    setInteractive(isSwitchable());
    // The tooltip is "serial · address" only while a bar is selected. An empty string removes it.
    setToolTip(state.selected ? state.selected->serialNo + QStringLiteral(" · ") + state.address : QString());
    // Read as one element made of its parts.
    setAccessibleName(name + QStringLiteral(", ") + ConnectionText::text(state.connection));
    fillMenu();
}

void BarChooser::fillMenu()
{
    // The menu is rebuilt on every setState. Clearing it removes the old items together with their
    // triggered connections.
    m_menu->clear();
    if (!isSwitchable())
        return;
    for (const Store::PairedDiveVez &bar : m_state.paired) {
        // An unset selectedSerial never equals a serial, so no item gets a checkmark.
        const bool chosen = m_state.selectedSerial == bar.serialNo;
        // A bar's name is shown as it is, "&" included.
        QAction *item = m_menu->addAction(chosen ? SymbolIcons::icon(u"checkmark"_symbol) : QIcon(), DesignKit::mnemonicFree(bar.name));
        item->setData(bar.serialNo);
        // The serial is copied into the lambda, so each item emits its own bar's serial even after
        // m_state changes.
        const QString serial = bar.serialNo;
        connect(item, &QAction::triggered, this, [this, serial] { Q_EMIT barChosen(serial); });
    }
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Bar Settings…"), this, [] { SettingsWindow::open(SettingsTab::bars); });
}

void BarChooser::openMenu()
{
    if (!isSwitchable())
        return;
    // popup(), not exec(): no nested event loop.
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}
