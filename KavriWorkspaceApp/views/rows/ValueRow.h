#pragma once

#include <QWidget>

class QLabel;
class SymbolView;

// A labelled row of a form: the title on the leading side, the value on the trailing side,
// where it wraps when it is long. The value is plain text, whatever it holds; an optional
// symbol stands before it.
class ValueRow : public QWidget
{
    Q_OBJECT
public:
    explicit ValueRow(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    QString value() const;
    void setValue(const QString &value);
    // Empty for none.
    void setSymbol(const QString &symbol);
    QLabel *titleLabel() const { return m_title; }
    QLabel *valueLabel() const { return m_value; }
    SymbolView *symbolView() const { return m_symbol; }

private:
    QLabel *m_title;
    SymbolView *m_symbol;
    QLabel *m_value;
};
