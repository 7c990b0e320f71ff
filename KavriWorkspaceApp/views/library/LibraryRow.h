#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

// One row of a library list as a value: the list model exposes it and the row delegate
// paints it (a 22-pixel icon, the title, an optional caption and a status mark).
struct LibraryRow {
    // The status mark at the row's end; busy wins over everything, an update over installed,
    // installed over a check.
    enum class Mark { none, busy, update, installed, check };

    // A quiet check mark for a row the user has taken (a card kind in the cube's list): the
    // mark's tooltip and what assistive technology adds to the row's label.
    struct Check {
        QString tip;
        QString spoken;
        friend bool operator==(const Check &, const Check &) = default;
    };

    QString id; // the selection value of the row
    QString title;
    std::optional<QString> caption;
    bool installed = false;
    bool busy = false;
    bool updateAvailable = false;
    // The icon: the picture at `iconUrl` once loaded, else the `fallbackSymbol`, else a
    // letter tile.
    std::optional<QUrl> iconUrl;
    QString fallbackSymbol;
    std::optional<Check> check;

    Mark mark() const;
    // What assistive technology reads: the title, the caption and the state word, joined
    // with ", ".
    QString accessibleLabel() const;

    static constexpr int iconSide = 22;

    friend bool operator==(const LibraryRow &, const LibraryRow &) = default;
};

// One line of a library list: a section's header, a row, or a line of text in place of rows.
struct LibraryListItem {
    enum class Kind { header, row, line };
    Kind kind = Kind::row;
    QString text; // header and line
    LibraryRow row;

    static LibraryListItem header(const QString &text) { return {Kind::header, text, {}}; }
    static LibraryListItem line(const QString &text) { return {Kind::line, text, {}}; }
    static LibraryListItem of(const LibraryRow &row) { return {Kind::row, {}, row}; }

    friend bool operator==(const LibraryListItem &, const LibraryListItem &) = default;
};

Q_DECLARE_METATYPE(LibraryRow)
