#include "window/AppShortcuts.h"

#include <QApplication>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

namespace {

// Notes that a popup (a drop-down list, a menu) closed, until the event loop turns again.
// Qt 6.4's drop-down list closes on Esc without taking the key, so the window's own Esc
// would fire in the same dispatch and close the window as well.
class PopupCloseWatch : public QObject
{
public:
    // The application's one watch, made when first asked for.
    static PopupCloseWatch *instance()
    {
        static QPointer<PopupCloseWatch> watch;
        if (!watch) {
            watch = new PopupCloseWatch(qApp);
            qApp->installEventFilter(watch);
        }
        return watch;
    }
    bool justClosed() const { return m_justClosed; }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && object->isWidgetType()
            && static_cast<QWidget *>(object)->windowType() == Qt::Popup && !m_justClosed) {
            m_justClosed = true;
            QTimer::singleShot(0, this, [this] { m_justClosed = false; });
        }
        return false;
    }

private:
    using QObject::QObject;
    bool m_justClosed = false;
};

} // namespace

namespace AppShortcuts {

QKeySequence settings()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Comma);
}

QKeySequence help()
{
    return QKeySequence(Qt::Key_F1);
}

QKeySequence people()
{
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P);
}

QKeySequence openMain()
{
    return QKeySequence(Qt::CTRL | Qt::Key_O);
}

QKeySequence quit(bool tray)
{
    return tray ? QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q) : QKeySequence(Qt::CTRL | Qt::Key_Q);
}

QKeySequence closeToTray(bool tray)
{
    return tray ? QKeySequence(Qt::CTRL | Qt::Key_Q) : QKeySequence();
}

QList<QKeySequence> closeWindow()
{
    return {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
}

void installCloseKeys(QWidget *window)
{
    PopupCloseWatch *popups = PopupCloseWatch::instance();
    for (const QKeySequence &key : closeWindow()) {
        auto *shortcut = new QShortcut(key, window);
        shortcut->setObjectName(QStringLiteral("closeWindow"));
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, [window, popups = QPointer<PopupCloseWatch>(popups)] {
            // A drop-down list or menu open over the window takes the key: it closes alone.
            if (QWidget *popup = QApplication::activePopupWidget()) {
                popup->close();
                return;
            }
            if (!popups || !popups->justClosed())
                window->close();
        });
    }
}

} // namespace AppShortcuts
