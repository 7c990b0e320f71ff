#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QString>

class AppModel;
class AppSettings;
class CertificateMismatchBanner;
class ConnectionBadge;
class ElidedLabel;
class MainWindowLayout;
class NoticeBanner;
class QAction;
class QMenu;
class QToolBar;
class QUndoStack;
class SheetPresenter;
class StatusStrip;

// The main window: the sidebar, the detail pane and the Activity panel, the connection
// badge and the Activity toggle in the toolbar, and the sheets of the connect and pairing
// flow. Everything it shows is the model's; it keeps no state of its own, so a second
// main window shows the same page. Its title is the page's; the page's subtitle leads the
// toolbar and the page's own toolbar items stand before the badge while the page is shown.
class ContentView : public QMainWindow
{
    Q_OBJECT
public:
    ContentView(AppModel &model, AppSettings &settings, QWidget *parent = nullptr);

    // The size of a first window; later ones open at the size the user left the last at
    // (the user default "mainWindowGeometry").
    static constexpr QSize defaultSize{980, 640};
    static inline const QString geometryKey = QStringLiteral("mainWindowGeometry");

    AppModel &model() const { return m_model; }
    AppSettings &settings() const { return m_settings; }
    MainWindowLayout *content() const { return m_layout; }
    ConnectionBadge *badge() const { return m_badge; }
    QToolBar *toolbar() const { return m_toolbar; }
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
    void followPage();
    void followDetail();
    void showSubtitle(const QString &subtitle);
    void followPageItems();
    void followActivity();
    void installWindowHooks();
    void restoreSize();
    void keepSize();
    void buildEditMenu();

    AppModel &m_model;
    AppSettings &m_settings;
    MainWindowLayout *m_layout;
    ConnectionBadge *m_badge;
    QToolBar *m_toolbar;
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
