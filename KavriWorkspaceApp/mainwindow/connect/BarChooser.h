#pragma once

#include "foundation/Store.h"
#include "mainwindow/FaceButton.h"
#include "views/labels/ConnectionText.h"

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class SymbolView;

// The top of the sidebar: the selected bar's name and the state of its link. With two or
// more paired bars, or paired bars and none selected, it opens a menu to choose one and to
// go to the Bars settings; otherwise a click asks for the bar's page, which is the connect
// page while no bar is selected. It reacts to a click in every state.
class BarChooser : public FaceButton
{
    Q_OBJECT
public:
    struct State {
        QList<Store::PairedDiveVez> paired;
        std::optional<QString> selectedSerial;
        std::optional<Store::PairedDiveVez> selected;  // the paired bar of selectedSerial
        QString address;                               // where the selected bar is reached
        ConnectionText::State connection;
    };

    explicit BarChooser(QWidget *parent = nullptr);

    void setState(const State &state);
    const State &state() const { return m_state; }

    // A menu opens with two or more paired bars, or with paired bars and none selected.
    bool isSwitchable() const;
    // The menu as it opens now: one item per paired bar, a divider and "Bar Settings…".
    QMenu *menu() const { return m_menu; }
    QLabel *nameLabel() const { return m_name; }
    ConnectionText *connectionText() const { return m_connection; }
    SymbolView *chevron() const { return m_chevron; }

Q_SIGNALS:
    void barChosen(const QString &serial);
    // Clicked without a menu: the selected bar's page, or the connect page.
    void barPageRequested();

private:
    void openMenu();
    void fillMenu();

    State m_state;
    SymbolView *m_symbol;
    QLabel *m_name;
    ConnectionText *m_connection;
    SymbolView *m_chevron;
    QMenu *m_menu;
};
