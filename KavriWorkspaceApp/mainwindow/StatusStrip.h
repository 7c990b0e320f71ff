#pragma once

#include <QWidget>

#include <functional>

class ElidedLabel;
class SymbolView;

// The foot of the main window: the model's status line, on screen whatever the Activity
// panel does. When the line reports the failure of what the user started last, the
// failure's symbol stands beside it. A line too long for the window is cut after its last
// whole word that fits; its tooltip holds it whole.
class StatusStrip : public QWidget
{
    Q_OBJECT
public:
    struct State {
        QString statusLine;
        bool failed = false; // the line is the failure of the operation started last
    };
    using Source = std::function<State()>;

    explicit StatusStrip(QWidget *parent = nullptr);

    void setSource(Source source);
    void refresh();

    ElidedLabel *line() const { return m_line; }
    SymbolView *failureSymbol() const { return m_symbol; }

private:
    Source m_source;
    SymbolView *m_symbol;
    ElidedLabel *m_line;
};
