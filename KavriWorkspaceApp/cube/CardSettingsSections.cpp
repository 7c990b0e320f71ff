#include "cube/CardSettingsSections.h"

#include "core/AppModel.h"
#include "software/pages/CompanionSettingsPanes.h"
#include "views/FormSection.h"

#include <QButtonGroup>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

CardSettingsSections::CardSettingsSections(Theme kind, AppModel &model, AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_model(model)
    , m_settings(settings)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

CardSettingsSections::~CardSettingsSections() = default;

void CardSettingsSections::registerPanes()
{
    for (const char *page : {"weather", "crypto", "calendar", "claude", "music"}) {
        const std::optional<Theme> kind = Theme::fromRawValue(QString::fromLatin1(page));
        if (!kind)
            continue;
        CompanionSettingsPanes::registerPane(QString::fromLatin1(page), [kind = *kind](const CompanionSettingsPanes::Context &context) {
            return new CardSettingsSections(kind, context.model, context.settings);
        });
    }
}

QString CardSettingsSections::unitsText(AppSettings::Units, bool)
{
    return {};
}

QList<CardSettingsSections::CoinOption> CardSettingsSections::coinOptions(const QString &)
{
    return {};
}

const QStringList &CardSettingsSections::currencies()
{
    static const QStringList list;
    return list;
}

std::optional<qint64> CardSettingsSections::parseBudget(const QString &, const QLocale &)
{
    return std::nullopt;
}

QString CardSettingsSections::coin(int index) const
{
    return m_settings.cryptoCoins().value(index);
}

void CardSettingsSections::setCoin(int, const QString &)
{
}

QPushButton *CardSettingsSections::dateStyleButton(AppSettings::DateStyle style) const
{
    return m_dateStyles ? qobject_cast<QPushButton *>(m_dateStyles->button(int(style))) : nullptr;
}
