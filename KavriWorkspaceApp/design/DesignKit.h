#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

// The text styles and colours every view draws with, named as the views speak of them and
// derived from the Qt palette and application font, so light and dark themes both work.
namespace DesignKit {

enum class FontRole {
    body,
    callout,
    caption,
    headline,
    title3,
    largeTitle,
    // A face whose digits are all of one width, so counts that change do not make their line
    // jump: the system's fixed-pitch face (a typewriter face) for code-like text…
    calloutMonospaced,
    // … and for a title among body text, the body face itself when its digits are of one
    // width (most are), else the fixed-pitch face.
    title3MonospacedDigits,
};

enum class ColorRole {
    label,           // primary text
    secondaryLabel,  // explanations, notes, inactive states
    accent,
    green,
    orange,
    red,
    white,
};

// The gaps and insets the views lay out with, in pixels, smallest first. A view takes its
// spacing from here, so views that sit together keep one rhythm.
namespace Spacing {
inline constexpr int tight = 5;    // lines that read as one block; a list entry's top and bottom
inline constexpr int compact = 6;  // a symbol and its text; the items of one small row
inline constexpr int regular = 8;  // controls side by side; the rows of a form
inline constexpr int relaxed = 10; // the blocks of a small view; the insets of a header strip
inline constexpr int wide = 16;    // the insets of a sheet or a panel
} // namespace Spacing

// The font of a role, sized relative to `base` (the application font by default).
QFont font(FontRole role);
QFont font(FontRole role, const QFont &base);

// The colour of a role in `palette`; the system colours have a light and a dark variant.
QColor color(ColorRole role);
QColor color(ColorRole role, const QPalette &palette);
bool isDark(const QPalette &palette);

// Gives `widget` the font and text colour of the roles and keeps them when the application's
// palette or font changes (a switch between light and dark).
void style(QWidget *widget, FontRole font, ColorRole color);
void style(QWidget *widget, FontRole font);
void style(QWidget *widget, ColorRole color);

// A tooltip that shows `plain` as it is: tooltips guess rich text, so one that looks like
// markup is escaped and marked as rich text instead.
QString toolTip(const QString &plain);
// `plain` for a place that reads "&" as a keyboard mnemonic mark (buttons, check boxes,
// menu items, tabs, a label with a buddy): every ampersand shows as written.
QString mnemonicFree(const QString &plain);

} // namespace DesignKit
