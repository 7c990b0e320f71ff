#pragma once

#include "design/DesignKit.h"

#include <QWidget>

class QLabel;
class SymbolView;

// A numbered or marked step: a symbol in a fixed column on the left, and beside it a title
// with a line of explanation under it that wraps and is never cut off. The help's steps and
// the debug bridge's setup steps are drawn with it.
class StepRow : public QWidget
{
    Q_OBJECT
public:
    struct Look {
        int symbolColumn = 24;  // width of the symbol's column
        int gap = 10;           // between the symbol and the texts
        int lineGap = 2;        // between the title and the text
        bool semiboldTitle = false;
        DesignKit::FontRole textFont = DesignKit::FontRole::callout;
    };

    StepRow(const Look &look, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol, DesignKit::ColorRole role);
    void setTitle(const QString &title);
    void setText(const QString &text);

    SymbolView *symbolView() const { return m_symbol; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *textLabel() const { return m_text; }

private:
    SymbolView *m_symbol;
    QLabel *m_title;
    QLabel *m_text;
};
