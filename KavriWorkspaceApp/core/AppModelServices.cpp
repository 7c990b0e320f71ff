// What the model runs for the other parts of the application. The loops of the parts that
// are not built yet have their entry points here, so that the start-up keeps its order in
// one place; each part fills its own when it is built.
#include "core/AppModel.h"

#include "core/AppSettings.h"
#include "foundation/CancelToken.h"

void AppModel::startMusicPolling(AppSettings *settings)
{
    Q_UNUSED(settings)
}

void AppModel::startDailyCoverRefresh(AppSettings *settings)
{
    Q_UNUSED(settings)
}

void AppModel::startClaudeWatch(AppSettings *settings)
{
    Q_UNUSED(settings)
}

void AppModel::startBarDataServer(AppSettings *settings)
{
    Q_UNUSED(settings)
}

void AppModel::startPresence(AppSettings *settings)
{
    Q_UNUSED(settings)
}

void AppModel::resumeCubeRotation()
{
    if (!m_serviceSettings || !dezeRudeSerial() || m_themeRunning)
        return;
    if (!m_serviceSettings->vivoRotationOn() || m_serviceSettings->vivoSwitchMode() != AppSettings::SwitchMode::timed)
        return;
    sendToCube(m_serviceSettings);
}

void AppModel::setBarFirewall(bool on)
{
    setBarFirewallWanted(on);
}

void AppModel::startBarCycle(AppSettings *settings)
{
    Q_UNUSED(settings)
}

void AppModel::showQuillmorPageIfPublished()
{
}

void AppModel::afterBarConnected()
{
}

void AppModel::publishQuillmorPage(AppSettings *settings)
{
    Q_UNUSED(settings)
}

void AppModel::sendToCube(AppSettings *settings)
{
    Q_UNUSED(settings)
}

AppModel::PageList AppModel::foreignPages() const
{
    PageList pages;
    for (const DiveVezSession::PageInfo &page : m_divevezPages) {
        if (page.id != u"default" && page.id != u"quillmor.page")
            pages.append(page);
    }
    return pages;
}

std::optional<QString> AppModel::dezeRudeSerial() const
{
    std::optional<AttachedModule> cube = selectedModule();
    if (!cube || !cube->isDezeRude())
        cube = AttachedModule::firstDezeRude(m_modules);
    return cube ? std::optional<QString>(cube->serial) : std::nullopt;
}
