#include "views/labels/Footnote.h"

#include "design/DesignKit.h"

Footnote::Footnote(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    DesignKit::style(this, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
}
