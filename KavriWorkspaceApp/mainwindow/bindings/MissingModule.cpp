#include "mainwindow/bindings/MissingModule.h"

#include "design/SymbolIcons.h"

#include <QPushButton>

namespace {
QPushButton *makeFindModulesButton()
{
    auto *button = new QPushButton(SymbolIcons::icon(u"magnifyingglass"_symbol), QStringLiteral("Find Modules"));
    button->setObjectName(QStringLiteral("findModules"));
    return button;
}
} // namespace

MissingModule::MissingModule(const QString &name, QWidget *parent)
    : EmptyState(u"cube"_symbol, QStringLiteral("No ") + name + QStringLiteral(" Found"),
                 QStringLiteral("Tap the bar's screen so the modules are awake, then look again."), makeFindModulesButton(),
                 parent)
    , m_name(name)
    , m_findModules(static_cast<QPushButton *>(actions()))
{
    setObjectName(QStringLiteral("missingModule"));
    connect(m_findModules, &QPushButton::clicked, this, &MissingModule::findModulesRequested);
}

void MissingModule::setWorking(bool working)
{
    m_findModules->setEnabled(!working);
}
