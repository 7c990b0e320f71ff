#pragma once

#include "views/rows/StepRow.h"

// One step of a help topic: its symbol in the accent colour, a semibold title and the text
// in the secondary colour under it. The symbol is decoration and hidden from accessibility.
class HelpStep : public StepRow
{
    Q_OBJECT
public:
    HelpStep(const QString &symbol, const QString &title, const QString &text, QWidget *parent = nullptr);
};
