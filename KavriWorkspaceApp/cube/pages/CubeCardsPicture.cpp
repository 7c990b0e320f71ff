// The picture chooser of the cube's picture card: the file dialog and the copy kept in the
// application's folder.
#include "cube/pages/CubeCardsView.h"

#include "core/AppLogging.h"
#include "core/AppSettings.h"
#include "cube/CubeArea.h"
#include "foundation/Store.h"
#include "foundation/TextFiles.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

#include <memory>
#include <utility>

namespace {

// One file from the user through our own window-modal dialog, opened without a nested
// loop. Our own dialog, so the patterns match in any letter case on every desktop.
void openPictureDialog(QWidget *parent, const std::function<void(const QString &path)> &chosen)
{
    auto *dialog = new QFileDialog(parent, CubeCardsView::pictureMessage());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Pictures (") + CubeCardsView::pictureNamePatterns().join(QLatin1Char(' '))
                          + QLatin1Char(')'));
    // Exactly one answer: a file, or an empty path for a cancel. A dialog that goes with its
    // parent answers nothing; whoever waited goes with it.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answered, chosen](const QString &path) {
        if (std::exchange(*answered, true))
            return;
        chosen(path);
    });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [answered, chosen] {
        if (std::exchange(*answered, true))
            return;
        chosen(QString());
    });
    dialog->open();
}

CubeCardsView::PictureChooser &pictureChooser()
{
    static CubeCardsView::PictureChooser chooser = openPictureDialog;
    return chooser;
}

// Copies `chosen` to `target` through an owner-only file beside it that is renamed over the
// target, so an earlier copy stays whole when this one fails. Only regular files no larger
// than the picture card reads are copied.
bool copyPictureOver(const QString &chosen, const QString &target)
{
    const QFileInfo source(chosen);
    if (!source.isFile() || source.size() > CubeArea::maxPictureBytes)
        return false;
    QFile file(chosen);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = TextFiles::readUpTo(file, CubeArea::maxPictureBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > CubeArea::maxPictureBytes)
        return false;
    return Store::writePrivate(bytes, target);
}

} // namespace

QString CubeCardsView::pictureMessage()
{
    return QStringLiteral("Choose a picture for the cube (it is scaled to 240 × 240)");
}

QStringList CubeCardsView::pictureNamePatterns()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format).toLower();
    patterns.removeDuplicates();
    return patterns;
}

void CubeCardsView::setPictureChooser(PictureChooser chooser)
{
    pictureChooser() = chooser ? std::move(chooser) : PictureChooser(openPictureDialog);
}

void CubeCardsView::choosePicture(AppSettings &settings, QWidget *parent, std::function<void()> done)
{
    QPointer<AppSettings> guarded(&settings);
    pictureChooser()(parent, [guarded, done = std::move(done)](const QString &path) {
        if (!guarded)
            return;
        if (!path.isEmpty()) {
            const QString suffix = QFileInfo(path).suffix();
            const QString target = guarded->folder() + QStringLiteral("/picture.")
                + (suffix.isEmpty() ? QStringLiteral("png") : suffix);
            const bool copied = copyPictureOver(path, target);
            if (!copied)
                qCWarning(lcCards) << "the picture could not be copied into the application's folder; the card reads it where it is";
            // The setter saves the settings.
            guarded->setVivoPicturePath(copied ? target : path);
        }
        if (done)
            done();
    });
}
