#include "views/ScrollingForm.h"

#include "design/DesignKit.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ScrollingForm {

namespace {
// Scrolls up and down only: its least width is the column's, so the window's panes make
// room for it (the Activity panel gives way) instead of the form scrolling sideways.
class FormScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize minimumSizeHint() const override
    {
        QSize hint = QScrollArea::minimumSizeHint();
        if (const QWidget *column = widget()) {
            const int needed = column->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
            hint.setWidth(std::max(hint.width(), needed));
        }
        return hint;
    }
};
} // namespace

QVBoxLayout *install(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new FormScrollArea(page);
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
