#pragma once

class QVBoxLayout;
class QWidget;

// The body of a page that is a grouped form: one column of sections that scrolls when it
// is taller than the page.
namespace ScrollingForm {
// Fills `page` with the scrolling column and returns the column's layout; its widget
// (`parentWidget()`) is the sections' parent.
QVBoxLayout *install(QWidget *page);
} // namespace ScrollingForm
