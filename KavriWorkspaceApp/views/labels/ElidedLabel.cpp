#include "views/labels/ElidedLabel.h"

#include <QPainter>
#include <QTextBoundaryFinder>

ElidedLabel::ElidedLabel(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setCut(Cut cut)
{
    m_cut = cut;
    update();
}

QString ElidedLabel::shownText() const
{
    if (m_cut == Cut::atWord)
        return elidedAtWord(m_text, fontMetrics(), width());
    return fontMetrics().elidedText(m_text, Qt::ElideMiddle, width());
}

QString ElidedLabel::elidedAtWord(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis = QStringLiteral("…");
    // Where a line may break: after a space or a hyphen, never inside a word.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    QString best = ellipsis;
    for (qsizetype at = breaks.toNextBoundary(); at > 0 && at < text.size(); at = breaks.toNextBoundary()) {
        QString head = text.left(at).trimmed();
        // "The bar said:" reads "The bar said…", not "said:…".
        while (!head.isEmpty() && QStringView(u",;:").contains(head.back()))
            head.chop(1);
        if (head.isEmpty())
            continue;
        const QString shown = head + ellipsis;
        if (metrics.horizontalAdvance(shown) > width)
            break;
        best = shown;
    }
    return best;
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}
