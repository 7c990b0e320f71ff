#include "views/EmptyState.h"

#include "design/DesignKit.h"
#include "design/SymbolView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kInset = 28;
constexpr int kTextMaxWidth = 380;
// The large symbol scale draws a symbol about a third larger than its font.
constexpr double kLargeSymbolScale = 1.3;
} // namespace

EmptyState::EmptyState(const QString &icon, const QString &title, const QString &text, QWidget *actions,
                       QWidget *parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(icon, DesignKit::ColorRole::secondaryLabel, 0, this))
    , m_title(new QLabel(this))
    , m_text(new QLabel(this))
    , m_actions(actions)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(Spacing::relaxed);
    layout->addStretch(1);

    const QFont large = DesignKit::font(DesignKit::FontRole::largeTitle);
    m_symbol->setSymbolSize(qRound(QFontMetrics(large).height() * kLargeSymbolScale));
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);

    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    QFont titleFont = DesignKit::font(DesignKit::FontRole::title3);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    // Wrapping labels take the full width and centre their lines: a label placed with an
    // alignment gets its guessed size instead, and loses the lines that do not fit.
    layout->addWidget(m_title);

    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(text);
    m_text->setAlignment(Qt::AlignHCenter);
    m_text->setWordWrap(true);
    m_text->setMaximumWidth(kTextMaxWidth);
    DesignKit::style(m_text, DesignKit::ColorRole::secondaryLabel);
    auto *textRow = new QHBoxLayout;
    textRow->addStretch(1);
    textRow->addWidget(m_text, kTextMaxWidth);
    textRow->addStretch(1);
    layout->addLayout(textRow);

    if (m_actions) {
        m_actions->setParent(this);
        layout->addWidget(m_actions, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
}
