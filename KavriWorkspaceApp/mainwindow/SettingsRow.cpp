#include "mainwindow/SettingsRow.h"

#include "design/DesignKit.h"
#include "window/SettingsWindow.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace Spacing = DesignKit::Spacing;

SettingsRow::SettingsRow(QWidget *parent)
    : FaceButton(parent)
{
    setObjectName(QStringLiteral("settingsRow"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(Spacing::compact, Spacing::compact, Spacing::compact, Spacing::compact);
    layout->setSpacing(Spacing::regular);
    auto *symbol = new SymbolView(u"gearshape"_symbol, DesignKit::ColorRole::label, QFontMetrics(font()).height(), this);
    auto *title = new QLabel(QStringLiteral("Settings"), this);
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(symbol);
    layout->addWidget(title, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(QStringLiteral("Settings"));
    setToolTip(QStringLiteral("Open Quillmor's Settings (Ctrl+,)"));
    setAccessibleName(QStringLiteral("Settings"));
    setAccessibleDescription(QStringLiteral("Opens the Settings window"));
    connect(this, &QAbstractButton::clicked, this, [] { SettingsWindow::open(); });
}
