/*
 * A borderless, icon-only tool button with a fixed frame, whose title feeds both its tooltip and
 * its accessible name.
 */
#include "views/rows/RemoveMark.h"

#include "design/SymbolIcons.h"

namespace {
constexpr QSize kFrame(28, 22);
constexpr int kRemoveMarkSymbolSide = 16;
} // namespace

RemoveMark::RemoveMark(const QString &title, std::function<void()> action, QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIcon(SymbolIcons::icon(u"minus.circle"_symbol, DesignKit::ColorRole::label));
    setIconSize(QSize(kRemoveMarkSymbolSide, kRemoveMarkSymbolSide));
    setFixedSize(kFrame);
    setTitle(title);
    // An empty action connects nothing.
    if (action)
        connect(this, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
}

void RemoveMark::setTitle(const QString &title)
{
    // The stored title stays bare; only the shown texts carry the Remove prefix.
    m_title = title;
    const QString text = QStringLiteral("Remove ") + title;
    setToolTip(DesignKit::toolTip(text));
    setAccessibleName(text);
}
