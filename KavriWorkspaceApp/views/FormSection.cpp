#include "views/FormSection.h"

#include "design/DesignKit.h"
#include "views/labels/Footnote.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kHeaderInset = 4;
constexpr int kRowInsetX = 12;
constexpr qreal kCornerRadius = 8;

// The rounded box behind the rows, a shade off the window background.
class SectionBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette &p = palette();
        painter.setPen(QPen(p.color(QPalette::Mid), 0.6));
        painter.setBrush(DesignKit::isDark(p) ? p.color(QPalette::Window).lighter(118) : p.color(QPalette::Base));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    }
};
} // namespace

FormSection::FormSection(const QString &header, QWidget *parent)
    : QWidget(parent)
    , m_header(new QLabel(header, this))
    , m_box(new SectionBox(this))
    , m_rows(new QVBoxLayout(m_box))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Spacing::compact);
    m_header->setTextFormat(Qt::PlainText);
    m_header->setContentsMargins(kHeaderInset, 0, kHeaderInset, 0);
    DesignKit::style(m_header, DesignKit::FontRole::headline);
    m_header->setVisible(!header.isEmpty());
    layout->addWidget(m_header);
    m_rows->setContentsMargins(kRowInsetX, Spacing::regular, kRowInsetX, Spacing::regular);
    m_rows->setSpacing(Spacing::regular);
    layout->addWidget(m_box);
}

void FormSection::addRow(QWidget *row)
{
    row->setParent(m_box);
    m_rows->addWidget(row);
}

void FormSection::addRow(QLayout *row)
{
    auto *holder = new QWidget(m_box);
    row->setContentsMargins(0, 0, 0, 0);
    holder->setLayout(row);
    addRow(holder);
}

void FormSection::setFooter(const QString &text)
{
    if (!m_footer) {
        m_footer = new Footnote(text, this);
        m_footer->setContentsMargins(kHeaderInset, 0, kHeaderInset, 0);
        layout()->addWidget(m_footer);
    }
    m_footer->setText(text);
}
