/*
 * Builds the page shown for a page without its own view: a bold large title with the page's title
 * above a secondary-coloured note, stacked at the top of a padded vertical layout. The note text
 * comes from the static note(), so other code can read the same line without building the widget.
 */
#include "mainwindow/bindings/PagePlaceholder.h"

#include "design/DesignKit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kPagePlaceholderInset = 24;
} // namespace

PagePlaceholder::PagePlaceholder(NavItem page, QWidget *parent)
    : PageView(page, parent)
{
    auto *layout = new QVBoxLayout(this);
    // The same inset applies on all four sides.
    layout->setContentsMargins(kPagePlaceholderInset, kPagePlaceholderInset, kPagePlaceholderInset, kPagePlaceholderInset);
    layout->setSpacing(Spacing::compact);
    auto *title = new QLabel(NavItems::title(page), this);
    QFont font = DesignKit::font(DesignKit::FontRole::largeTitle);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    auto *note = new QLabel(PagePlaceholder::note(), this);
    DesignKit::style(note, DesignKit::ColorRole::secondaryLabel);
    // Wraps when the Activity panel narrows the page, rather than being cut off.
    note->setWordWrap(true);
    layout->addWidget(note);
    // The stretch takes the leftover height, so the title and note stay at the top instead of
    // spreading down the page.
    layout->addStretch(1);
}

QString PagePlaceholder::note()
{
    return QStringLiteral("This page is not part of this version of Quillmor yet.");
}
