#include "window/PlaceholderWindow.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderWindow::PlaceholderWindow(const QString &identifier, const QString &title, const QString &note, QSize size,
                                     QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(identifier);
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *line = new QLabel(note, this);
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(line);
    resize(size);
}
