#pragma once

#include "core/shared/Theme.h"
#include "views/StateView.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class FormSection;
class QLabel;
class QToolButton;
class ReorderableRows;

// The cards the user put on the cube, in order: reordering, removal (which can be undone),
// a way to each card's settings, the "Showing" mark on the card the cube shows, and a menu
// to add the cards not listed yet. Every change goes to the settings at once, through
// Actions; the section shows a State and keeps nothing of its own.
class CubeCardsSection : public QWidget
{
    Q_OBJECT
public:
    // One row of the list.
    struct Row {
        Theme kind = Theme::weather;
        QString id;           // the kind's raw value and its occurrence: "crypto#1"
        int firstSlot = 0;    // the package slots the row's card takes, from 1; none (0, -1)
        int lastSlot = -1;    //   when the package is full before it
        QString coins;        // "<symbols> · <n> cards" for the coin card with coins chosen
        bool needsPicture = false;
        bool needsCoins = false;
        bool showing = false; // the cube shows one of the row's slots
        friend bool operator==(const Row &, const Row &) = default;
    };
    struct State {
        QList<Row> rows;
        int slotsUsed = 0;
        QList<Theme> addable; // the library's kinds not listed, in library order
        bool full = false;    // no card can be added
        friend bool operator==(const State &, const State &) = default;
    };
    struct Actions {
        // Moves displayed rows (offsets as ReorderableRows reports them).
        std::function<void(const QList<int> &sources, int destination)> move;
        // Takes the card off the list, undoably in the window of `from`.
        std::function<void(Theme kind, QWidget *from)> remove;
        // Puts the card on the list (asking for a picture first where one is needed).
        std::function<void(Theme kind, QWidget *from)> add;
        // Shows the card's settings on the cube cards page.
        std::function<void(Theme kind)> openSettings;
    };
    using Binding = ViewBinding<State, Actions>;

    // The stored list after moving displayed rows (offsets as ReorderableRows reports them).
    // `shown` is what the settings display of `stored`: entries they leave out keep their
    // index, and the shown entries change places among the indices the shown ones hold.
    static QStringList movedThemes(const QStringList &stored, const QList<Theme> &shown, const QList<int> &sources,
                                   int destination);
    static QString footerText(int slotsUsed);

    explicit CubeCardsSection(Binding binding, QWidget *parent = nullptr);
    ~CubeCardsSection() override;

    const State &state() const { return m_view.state(); }

    // The list's two edits.
    void remove(Theme kind);
    void add(Theme kind);

    FormSection *section() const { return m_section; }
    QLabel *emptyLabel() const { return m_empty; }
    ReorderableRows *rows() const { return m_rows; }
    QToolButton *addButton() const { return m_add; }
    // The content of the row with `id`; null when there is none.
    QWidget *row(const QString &id) const;

private:
    void showState();
    QWidget *buildRow(const QString &id);
    void fillRow(QWidget *row, int position, const Row &state) const;
    std::optional<Row> rowState(const QString &id) const;
    void rebuildAddMenu();

    const Actions m_actions;
    StateView<State> m_view;
    FormSection *m_section;
    QLabel *m_empty;
    ReorderableRows *m_rows;
    QToolButton *m_add;
};
