#include "hub/BarPages.h"

#include "core/AreaContext.h"
#include "core/AreaSignals.h"
#include "core/Published.h"

namespace {

const QString linearName = QStringLiteral("linear");
const QString aisstreamName = QStringLiteral("aisstream");
const QString whiskystatsName = QStringLiteral("whiskystats");

} // namespace

BarPages::BarPages(const AreaContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_linearKey(context.store->loadSecret(linearName).value_or(QString()))
    , m_aisstreamKey(context.store->loadSecret(aisstreamName).value_or(QString()))
    , m_whiskystatsKey(context.store->loadSecret(whiskystatsName).value_or(QString()))
{
    // Another bar has other companion apps: what went to the last one goes again.
    connect(context.announcements, &AreaSignals::selectionChanged, this, &BarPages::pushConfigAgain);
}

void BarPages::pushConfigAgain()
{
    setPushedConfig(std::nullopt);
    m_configWake.signal();
}

BarPages::~BarPages() = default;

void BarPages::assignKey(QString &member, const QString &value, const QString &name, void (BarPages::*changed)())
{
    m_context.store->saveSecret(value, name, true);
    Published::assign(this, member, value, changed);
}

void BarPages::setLinearKey(const QString &value) { assignKey(m_linearKey, value, linearName, &BarPages::linearKeyChanged); }
void BarPages::setAisstreamKey(const QString &value) { assignKey(m_aisstreamKey, value, aisstreamName, &BarPages::aisstreamKeyChanged); }
void BarPages::setWhiskystatsKey(const QString &value) { assignKey(m_whiskystatsKey, value, whiskystatsName, &BarPages::whiskystatsKeyChanged); }
void BarPages::setLinearError(const OptionalText &value) { Published::assign(this, m_linearError, value, &BarPages::linearErrorChanged); }
void BarPages::setBarDataURL(const OptionalText &value) { Published::assign(this, m_barDataURL, value, &BarPages::barDataURLChanged); }
void BarPages::setBarDataError(const OptionalText &value) { Published::assign(this, m_barDataError, value, &BarPages::barDataErrorChanged); }

void BarPages::startClaudeWatch(AppSettings *settings)
{
    Q_UNUSED(settings)
}

void BarPages::startBarDataServer(AppSettings *settings)
{
    Q_UNUSED(settings)
}

void BarPages::stop()
{
    m_claudeWatchTask.cancel();
    m_barDataTask.cancel();
}
