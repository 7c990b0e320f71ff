#include "views/FilterBar.h"

#include "design/DesignKit.h"
#include "views/SearchField.h"
#include "design/SymbolIcons.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kStripHeight = 40;
constexpr int kSearchMinWidth = 80;
constexpr int kRefreshSymbol = 16;
} // namespace

FilterBar::FilterBar(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_strip(new QWidget(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_strip);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    m_strip->setFixedHeight(kStripHeight);
    auto *row = new QHBoxLayout(m_strip);
    row->setContentsMargins(Spacing::relaxed, 0, Spacing::relaxed, 0);
    row->setSpacing(Spacing::regular);

    if (m_options.scope && !m_options.scopes.isEmpty()) {
        m_scopeMenu = new QComboBox(m_strip);
        m_scopeMenu->setAccessibleName(QStringLiteral("Show"));
        m_scopeMenu->setToolTip(QStringLiteral("Which items the list shows"));
        m_scopeMenu->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_scopeMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        DesignKit::style(m_scopeMenu, DesignKit::FontRole::callout);
        for (const QVariant &scope : std::as_const(m_options.scopes))
            m_scopeMenu->addItem(m_options.scopeTitle(scope), scope);
        connect(m_scopeMenu, &QComboBox::activated, this,
                [this](int index) { Q_EMIT scopeChanged(m_scopeMenu->itemData(index)); });
        row->addWidget(m_scopeMenu, 0, Qt::AlignVCenter);
    }

    if (m_options.search) {
        m_searchField = new SearchField(m_options.searchPrompt, m_strip);
        m_searchField->setMinimumWidth(kSearchMinWidth);
        m_searchField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(m_searchField, &SearchField::searchTextChanged, this, &FilterBar::searchTextChanged);
        row->addWidget(m_searchField, 1, Qt::AlignVCenter);
    } else {
        row->addStretch(1);
    }

    if (m_options.refresh) {
        m_refreshButton = new QToolButton(m_strip);
        m_refreshButton->setAutoRaise(true);
        m_refreshButton->setIcon(SymbolIcons::icon(u"arrow.clockwise"_symbol));
        m_refreshButton->setIconSize(QSize(kRefreshSymbol, kRefreshSymbol));
        m_refreshButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        m_refreshButton->setAccessibleName(QStringLiteral("Refresh"));
        m_refreshButton->setToolTip(DesignKit::toolTip(m_options.refreshHelp));
        m_refreshButton->setEnabled(!m_options.refreshDisabled);
        connect(m_refreshButton, &QToolButton::clicked, this, &FilterBar::refreshRequested);
        row->addWidget(m_refreshButton, 0, Qt::AlignVCenter);
    }
}

QVariant FilterBar::scope() const
{
    return m_scopeMenu ? m_scopeMenu->currentData() : QVariant();
}

void FilterBar::setScope(const QVariant &scope)
{
    if (!m_scopeMenu)
        return;
    const int index = m_scopeMenu->findData(scope);
    if (index >= 0)
        m_scopeMenu->setCurrentIndex(index);
}

QString FilterBar::searchText() const
{
    return m_searchField ? m_searchField->text() : QString();
}

void FilterBar::setSearchText(const QString &text)
{
    if (m_searchField)
        m_searchField->setSearchText(text);
}

void FilterBar::setRefreshDisabled(bool disabled)
{
    m_options.refreshDisabled = disabled;
    if (m_refreshButton)
        m_refreshButton->setEnabled(!disabled);
}

void FilterBar::setRefreshHelp(const QString &help)
{
    m_options.refreshHelp = help;
    if (m_refreshButton)
        m_refreshButton->setToolTip(DesignKit::toolTip(help));
}
