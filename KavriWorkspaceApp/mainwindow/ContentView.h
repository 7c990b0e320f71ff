#pragma once

#include "core/NavItem.h"
#include "views/StateView.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>

class CertificateMismatchBanner;
class ConnectionBadge;
class ElidedLabel;
class MainWindowLayout;
class NoticeBanner;
class QAction;
class QLabel;
class QMenu;
class QSettings;
class QToolBar;
class QUndoStack;
class SheetPresenter;
class StatusStrip;

// The main window: the sidebar, the detail pane and the Activity panel, the connection
// badge and the Activity toggle in the toolbar, and the sheets of the connect and pairing
// flow. Everything it shows is the model's, through its State and its parts' bindings; it
// keeps no state of its own, so a second main window shows the same page. Its title is the
// page's; the page's subtitle leads the toolbar and the page's own toolbar items stand
// before the badge while the page is shown.
class ContentView : public QMainWindow
{
    Q_OBJECT
public:
    // What the window itself shows, read at the moment of asking.
    struct State {
        NavItem nav = NavItem::diveVezPage;
        bool showActivity = false;
    };
    struct Actions {
        // Binds the window's parts to what they show: the sidebar, the pages and their
        // router, the Activity panel, the badge, the status strip and the banners.
        std::function<void(ContentView &window)> bindParts;
        // The presenter of the window's sheets, made for `window`.
        std::function<SheetPresenter *(QWidget *window)> makeSheets;
        // Where the window keeps its size (the user defaults); none: it keeps none.
        QSettings *defaults = nullptr;
        // Opens another main window showing the same, where the application declares none.
        std::function<void()> openWindow;
    };
    using Binding = ViewBinding<State, Actions>;

    explicit ContentView(Binding binding, QWidget *parent = nullptr);

    // The size of a first window; later ones open at the size the user left the last at
    // (the user default "mainWindowGeometry").
    static constexpr QSize defaultSize{980, 640};
    static inline const QString geometryKey = QStringLiteral("mainWindowGeometry");

    MainWindowLayout *content() const { return m_layout; }
    ConnectionBadge *badge() const { return m_badge; }
    QToolBar *toolbar() const { return m_toolbar; }
    // The shown page's title, then its subtitle, at the toolbar's leading end.
    QLabel *pageTitle() const { return m_title; }
    ElidedLabel *subtitle() const { return m_subtitle; }
    SheetPresenter *sheets() const { return m_sheets; }
    StatusStrip *statusStrip() const { return m_statusStrip; }
    CertificateMismatchBanner *certificateMismatch() const { return m_mismatch; }
    NoticeBanner *notices() const { return m_notices; }
    // The window's one undo history (card removals and the like) and its Edit menu.
    QUndoStack *undoStack() const { return m_undo; }
    QMenu *editMenu() const { return m_editMenu; }
    // The undo history of the main window that shows `widget`; null elsewhere.
    static QUndoStack *undoStackOf(const QWidget *widget);

protected:
    // Each time it comes on screen it fills the application's window opener: the Help
    // window, and a new main window where the application declared none.
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void buildToolbar();
    void showState();
    void followDetail();
    void showSubtitle(const QString &subtitle);
    void followPageItems();
    void installWindowHooks();
    void restoreSize();
    void keepSize();
    void buildEditMenu();

    const Actions m_actions;
    StateView<State> m_view;
    MainWindowLayout *m_layout;
    ConnectionBadge *m_badge;
    QToolBar *m_toolbar;
    QLabel *m_title;
    ElidedLabel *m_subtitle;
    QAction *m_subtitleItem = nullptr;
    QAction *m_spacerItem = nullptr;
    QAction *m_badgeItem = nullptr;
    // The shown page's items now in the toolbar.
    QList<QPointer<QAction>> m_pageItems;
    QMetaObject::Connection m_pageSubtitle;
    QMetaObject::Connection m_pageItemsChange;
    SheetPresenter *m_sheets;
    StatusStrip *m_statusStrip;
    CertificateMismatchBanner *m_mismatch;
    NoticeBanner *m_notices;
    QUndoStack *m_undo = nullptr;
    QMenu *m_editMenu = nullptr;
};
