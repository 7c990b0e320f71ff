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
// more paired bars it opens a menu to choose one and to go to the Bars settings; with fewer
// it is only a face that a click leaves alone (a single bar that is not selected is chosen
// again in the Bars settings).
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

    // A menu opens with two or more paired bars, whether one of them is selected or not.
    bool isSwitchable() const;
    // The menu as it opens now: one item per paired bar, a divider and "Bar Settings…".
    QMenu *menu() const { return m_menu; }
    QLabel *nameLabel() const { return m_name; }
    ConnectionText *connectionText() const { return m_connection; }
    SymbolView *chevron() const { return m_chevron; }

Q_SIGNALS:
    void barChosen(const QString &serial);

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
