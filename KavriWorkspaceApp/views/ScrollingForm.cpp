#include "views/ScrollingForm.h"

#include "design/DesignKit.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace ScrollingForm {

QVBoxLayout *install(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    const int inset = DesignKit::Spacing::wide;
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(DesignKit::Spacing::wide);
    return column;
}

} // namespace ScrollingForm
