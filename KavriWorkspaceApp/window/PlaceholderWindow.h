#pragma once

#include <QWidget>

// A window whose content is not built yet: its title and one plain line saying so.
class PlaceholderWindow : public QWidget
{
    Q_OBJECT
public:
    // `identifier` becomes the object name, by which the window is found again.
    PlaceholderWindow(const QString &identifier, const QString &title, const QString &note, QSize size,
                      QWidget *parent = nullptr);
};
