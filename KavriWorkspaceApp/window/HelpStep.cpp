/*
 * Builds a help step as a StepRow with a wider symbol column, a semibold body-font title and an
 * accent-coloured symbol, read aloud as one name.
 */
#include "window/HelpStep.h"

#include "design/SymbolView.h"

#include <QLabel>

HelpStep::HelpStep(const QString &symbol, const QString &title, const QString &text, QWidget *parent)
    : StepRow(Look{26, 12, 3, true, DesignKit::FontRole::body}, parent)
{
    setSymbol(symbol, DesignKit::ColorRole::accent);
    setTitle(title);
    setText(text);
    // Clearing these hides the symbol from screen readers; the row's name, "title: text", speaks
    // for it.
    symbolView()->setAccessibleName(QString());
    symbolView()->setAccessibleDescription(QString());
    setAccessibleName(title + QStringLiteral(": ") + text);
}
