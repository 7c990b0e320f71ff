#include "views/labels/BusyLabel.h"

#include "design/DesignKit.h"
#include "views/labels/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>

namespace Spacing = DesignKit::Spacing;

namespace {
}

BusyLabel::BusyLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_spinner(new Spinner(this))
    , m_text(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Spacing::compact);
    layout->addWidget(m_spinner, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 1, Qt::AlignVCenter);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(text);
    DesignKit::style(m_text, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
}

QString BusyLabel::text() const
{
    return m_text->text();
}

void BusyLabel::setText(const QString &text)
{
    m_text->setText(text);
}
