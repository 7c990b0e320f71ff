#include "app/AboutPanel.h"

#include "core/AppInfo.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>

namespace AboutPanel {
namespace {
const QString kDescription = QStringLiteral("A desktop companion for the DiderOro X bar display: its pages, cube cards, "
                                            "modules and apps, driven from this computer.");
const QString kLicence = QStringLiteral("Free software under the MIT licence (the LICENSE file beside the source).");
const QString kDisclaimer = QStringLiteral("Quillmor is independent community software. It is not affiliated with or "
                                           "endorsed by the maker of the DiderOro X.");
const QString kSeparator = QStringLiteral("&nbsp;&nbsp;·&nbsp;&nbsp;");

QString link(const QString &target, const QString &text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text.toHtmlEscaped());
}
} // namespace

QUrl repoURL()
{
    static const QUrl url(AppInfo::repositoryAddress());
    return url;
}

QString rightsNotice()
{
    return QStringLiteral("© tavelmoor");
}

QString credits()
{
    const QString secondary = QApplication::palette().color(QPalette::PlaceholderText).name();
    return QStringLiteral("<div align=\"center\"><small>")
        + kDescription.toHtmlEscaped() + QStringLiteral("<br><br>")
        + link(repoURL().toString(), QStringLiteral("Source code")) + kSeparator
        + link(QStringLiteral("mailto:") + AppInfo::contactAddress(), QStringLiteral("Contact")) + kSeparator
        + kLicence.toHtmlEscaped() + QStringLiteral("<br><br>")
        + QStringLiteral("<span style=\"color:%1\">").arg(secondary) + kDisclaimer.toHtmlEscaped()
        + QStringLiteral("</span><br><br>") + rightsNotice().toHtmlEscaped()
        + QStringLiteral("</small></div>");
}

void show()
{
    static QPointer<QMessageBox> panel;
    if (!panel) {
        panel = new QMessageBox;
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setWindowModality(Qt::NonModal);
        panel->setWindowTitle(QStringLiteral("About Quillmor"));
        panel->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
        panel->setTextFormat(Qt::RichText); // our own text, with its two links
        panel->setTextInteractionFlags(Qt::TextBrowserInteraction);
        panel->setText(QStringLiteral("<h3 align=\"center\">Quillmor</h3><p align=\"center\">Version ")
                       + AppInfo::version().toHtmlEscaped() + QStringLiteral("</p>") + credits());
        panel->setStandardButtons(QMessageBox::Close);
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
}

} // namespace AboutPanel
