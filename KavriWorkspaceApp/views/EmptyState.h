#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;
class SymbolView;

// What a page or pane shows when it has nothing to show: a symbol, a title, a line of
// explanation and the caller's buttons, centred in all the space it is given.
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    // `actions` (may be null) becomes a child of the empty state.
    EmptyState(const QString &icon, const QString &title, const QString &text, QWidget *actions = nullptr,
               QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *textLabel() const { return m_text; }
    SymbolView *symbolView() const { return m_symbol; }
    QWidget *actions() const { return m_actions; }

private:
    SymbolView *m_symbol;
    QLabel *m_title;
    QLabel *m_text;
    QWidget *m_actions;
};
