#pragma once

#include "design/DesignKit.h"

#include <QString>
#include <QWidget>

class QLabel;
class SymbolView;

// A symbol and a word for the state of the link to the selected bar. The reason a link
// gives while it reconnects is not shown, except that the bar's certificate changed: that
// one does not pass by waiting.
class ConnectionText : public QWidget
{
    Q_OBJECT
public:
    enum class Link {
        stopped,
        connecting,
        connected,
        reconnecting,
        certificateChanged, // reconnecting, slowly: the bar's certificate is not the pinned one
    };

    struct State {
        Link link = Link::stopped;
        bool barSelected = false;
        friend bool operator==(const State &, const State &) = default;
    };

    struct Look {
        QString text;
        QString symbol;
        DesignKit::ColorRole color;
    };

    // The state word, shown and read out alike.
    static QString text(const State &state);
    static Look look(const State &state);

    explicit ConnectionText(QWidget *parent = nullptr);

    State state() const { return m_state; }
    void setState(const State &state);
    // The text's font role; the symbol follows its size.
    void setFontRole(DesignKit::FontRole role);

    QLabel *textLabel() const { return m_text; }
    SymbolView *symbolView() const { return m_symbol; }

private:
    void render();

    State m_state;
    SymbolView *m_symbol;
    QLabel *m_text;
};
