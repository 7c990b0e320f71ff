#pragma once

#include <QLabel>

// One paragraph of secondary explanation under a control or at the end of a section. It
// wraps onto as many lines as it needs and is never cut off.
class Footnote : public QLabel
{
    Q_OBJECT
public:
    explicit Footnote(const QString &text, QWidget *parent = nullptr);
};
