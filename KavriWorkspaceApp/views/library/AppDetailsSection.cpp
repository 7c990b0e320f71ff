/*
 * Builds a folded "Details" section with three rows: the package name, a "Not listed" marker and a
 * web-page row with an "Open in Browser" button. setValues fills these rows and decides which ones
 * show. The button's click reads the URL that the latest setValues stored and passes it to the
 * callback given at construction.
 */
#include "views/library/AppDetailsSection.h"

#include "views/DetailsDisclosure.h"
#include "views/rows/ValueRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

AppDetailsSection::AppDetailsSection(std::function<void(const QUrl &)> openUrl, QWidget *parent)
    : FormSection(QString(), parent)
    , m_openUrl(std::move(openUrl))
    , m_disclosure(new DetailsDisclosure(QStringLiteral("Details")))
    , m_package(new ValueRow(QStringLiteral("Package")))
    , m_marketplace(new ValueRow(QStringLiteral("Marketplace")))
    , m_webRow(new QWidget)
    , m_open(new QPushButton(QStringLiteral("Open in Browser"), m_webRow))
{
    // This text never changes. setValues only shows or hides the row, so it appears only for
    // packages that are not in the marketplace.
    m_marketplace->setValue(QStringLiteral("Not listed"));
    auto *web = new QHBoxLayout(m_webRow);
    web->setContentsMargins(0, 0, 0, 0);
    auto *webTitle = new QLabel(QStringLiteral("Web page on the bar"), m_webRow);
    webTitle->setTextFormat(Qt::PlainText);
    web->addWidget(webTitle);
    web->addStretch(1);
    m_open->setFlat(true);
    web->addWidget(m_open);
    // m_webUI is read when the button is clicked, so it opens the URL from the last setValues.
    // With no URL or no callback, the click does nothing.
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_webUI && m_openUrl)
            m_openUrl(*m_webUI);
    });
    m_disclosure->addWidget(m_package);
    m_disclosure->addWidget(m_marketplace);
    m_disclosure->addWidget(m_webRow);
    addRow(m_disclosure);
}

void AppDetailsSection::setValues(const QString &package, bool inMarketplace, const std::optional<QUrl> &webUI)
{
    m_package->setValue(package);
    m_marketplace->setVisible(!inMarketplace);
    m_webUI = webUI;
    m_webRow->setVisible(webUI.has_value());
}
