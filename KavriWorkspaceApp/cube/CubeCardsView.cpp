/*
 * Builds the cube cards page on the cubeCards navigation item; the constructor only creates its
 * preview model and sets the subtitle, leaving every widget pointer null.
 */
#include "cube/CubeCardsView.h"

#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "publishing/PreviewModel.h"

CubeCardsView::CubeCardsView(AppModel &model, AppSettings &settings, QWidget *parent)
    : PageView(NavItem::cubeCards, parent)
    , m_model(model)
    , m_settings(settings)
    , m_preview(new PreviewModel(this))
    , m_list(nullptr)
    , m_tile(nullptr)
    , m_title(nullptr)
    , m_description(nullptr)
    , m_redraw(nullptr)
    , m_switch(nullptr)
    , m_cubeRow(nullptr)
    , m_cubeStatus(nullptr)
    , m_open(nullptr)
    , m_full(nullptr)
    , m_settingsSlot(nullptr)
{
    setSubtitle(QStringLiteral("Pictures this computer draws for the DezeRude"));
}

CubeCardsView::~CubeCardsView() = default;

void CubeCardsView::showEvent(QShowEvent *event)
{
    PageView::showEvent(event);
}
