/*
 * A collapsible section: a checkable tool button with an arrow above a content widget that holds
 * paragraphs and other widgets in a vertical layout. The button's toggled signal drives
 * setExpanded, which keeps the check state, the arrow direction and the content's visibility in
 * step. The section starts collapsed.
 */
#include "views/DetailsDisclosure.h"

#include "design/DesignKit.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace Spacing = DesignKit::Spacing;

namespace {
}

DetailsDisclosure::DetailsDisclosure(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_toggle(new QToolButton(this))
    , m_content(new QWidget(this))
    , m_contentLayout(new QVBoxLayout(m_content))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_toggle, 0, Qt::AlignLeading);
    layout->addWidget(m_content);

    m_toggle->setText(title);
    m_toggle->setCheckable(true);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    connect(m_toggle, &QToolButton::toggled, this, &DetailsDisclosure::setExpanded);

    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(Spacing::compact);
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    DesignKit::style(m_content, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    // Collapsed at first, matching the unchecked toggle and the right arrow.
    m_content->setVisible(false);
}

QLabel *DetailsDisclosure::addParagraph(const QString &text)
{
    auto *label = new QLabel(m_content);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    addWidget(label);
    return label;
}

void DetailsDisclosure::addWidget(QWidget *widget)
{
    // Reparenting hides a widget, so it has to be shown again below if the content is already
    // open.
    widget->setParent(m_content);
    if (auto *label = qobject_cast<QLabel *>(widget))
        label->setTextInteractionFlags(label->textInteractionFlags() | Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_contentLayout->addWidget(widget);
    if (m_content->isVisible())
        widget->show();
}

bool DetailsDisclosure::isExpanded() const
{
    return m_toggle->isChecked();
}

void DetailsDisclosure::setExpanded(bool expanded)
{
    // Changing the check state emits toggled, which calls this method again; the guard makes that
    // nested call skip this step and only update the arrow and visibility.
    if (m_toggle->isChecked() != expanded)
        m_toggle->setChecked(expanded);
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
}
