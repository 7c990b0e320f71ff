/*
 * Lays out a step as a symbol column of fixed width beside a stack of a title and a wrapping text,
 * using the sizes and fonts in a Look. The setters only push new content into the child widgets,
 * so a row can be built once and refilled.
 */
#include "views/rows/StepRow.h"

#include "design/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// The title-3 size the steps' symbols are drawn at.
constexpr int kStepSymbolSize = 20;

QLabel *stepLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}
} // namespace

StepRow::StepRow(const Look &look, QWidget *parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(QString(), DesignKit::ColorRole::secondaryLabel, kStepSymbolSize, this))
    , m_title(stepLabel(this))
    , m_text(stepLabel(this))
{
    // The symbol's frame is symbolColumn wide and the symbol size tall, 24 by 20 with the default
    // Look, so the texts line up across rows whatever the symbol is.
    m_symbol->setFrame(QSize(look.symbolColumn, kStepSymbolSize));
    if (look.semiboldTitle) {
        QFont font = m_title->font();
        font.setWeight(QFont::DemiBold);
        m_title->setFont(font);
    }
    DesignKit::style(m_text, look.textFont, DesignKit::ColorRole::secondaryLabel);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(look.lineGap);
    texts->addWidget(m_title);
    texts->addWidget(m_text);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(look.gap);
    // AlignTop keeps the symbol level with the title when the text wraps; stretch 1 gives the text
    // column all the spare width.
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
}

void StepRow::setSymbol(const QString &symbol, DesignKit::ColorRole role)
{
    m_symbol->setSymbol(symbol);
    m_symbol->setColorRole(role);
}

void StepRow::setTitle(const QString &title)
{
    m_title->setText(title);
}

void StepRow::setText(const QString &text)
{
    m_text->setText(text);
}
