#pragma once

#include "views/labels/StatusKind.h"

#include <QWidget>

class QLabel;
class SymbolView;

// A state shown as the kind's symbol and a line of text that wraps and is never cut off.
class StatusLabel : public QWidget
{
    Q_OBJECT
public:
    StatusLabel(const QString &text, StatusKind kind, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    StatusKind kind() const { return m_kind; }
    void setKind(StatusKind kind);

    QLabel *textLabel() const { return m_text; }
    SymbolView *symbolView() const { return m_symbol; }

private:
    void refresh();

    StatusKind m_kind;
    SymbolView *m_symbol;
    QLabel *m_text;
};
