#include "mainwindow/NoticeBanner.h"

#include "design/DesignKit.h"
#include "views/labels/StatusLabel.h"

#include <QHBoxLayout>
#include <QPushButton>

NoticeBanner::NoticeBanner(QWidget *parent)
    : QWidget(parent)
    , m_notice(new StatusLabel(QString(), StatusKind::attention, this))
    , m_dismiss(new QPushButton(QStringLiteral("OK"), this))
{
    setObjectName(QStringLiteral("notice"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    auto *layout = new QHBoxLayout(this);
    namespace Spacing = DesignKit::Spacing;
    layout->setContentsMargins(Spacing::wide, Spacing::relaxed, Spacing::wide, Spacing::relaxed);
    layout->addWidget(m_notice, 1);
    layout->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    m_dismiss->setAutoDefault(false);
    connect(m_dismiss, &QPushButton::clicked, this, &NoticeBanner::dismissRequested);
    hide();
}

void NoticeBanner::setSource(Source source)
{
    m_source = std::move(source);
    refresh();
}

void NoticeBanner::refresh()
{
    const QStringList notices = m_source ? m_source() : QStringList();
    m_notice->setText(notices.value(0));
    setVisible(!notices.isEmpty());
}
