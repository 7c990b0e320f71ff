#pragma once

#include "views/FormSection.h"

#include <QUrl>

#include <functional>
#include <optional>

class DetailsDisclosure;
class QPushButton;
class ValueRow;

// The folded "Details" of one package: its name, "Not listed" when the catalogue does not
// have it, and the app's own web page on the bar when it serves one.
class AppDetailsSection : public FormSection
{
    Q_OBJECT
public:
    explicit AppDetailsSection(std::function<void(const QUrl &)> openUrl, QWidget *parent = nullptr);

    void setValues(const QString &package, bool inMarketplace, const std::optional<QUrl> &webUI);

    DetailsDisclosure *disclosure() const { return m_disclosure; }
    ValueRow *packageRow() const { return m_package; }
    ValueRow *marketplaceRow() const { return m_marketplace; }
    QWidget *webRow() const { return m_webRow; }
    QPushButton *openButton() const { return m_open; }

private:
    std::function<void(const QUrl &)> m_openUrl;
    std::optional<QUrl> m_webUI;
    DetailsDisclosure *m_disclosure;
    ValueRow *m_package;
    ValueRow *m_marketplace;
    QWidget *m_webRow;
    QPushButton *m_open;
};
