#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "design/WheelFocusGuard.h"
#include "feeds/PageCatalogue.h"
#include "mainwindow/bindings/ModelBinding.h"
#include "support/AppModelFixture.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace {
// One notch of the wheel over the middle of `control`, `notches` up (or down when negative).
void paneWheel(QWidget *control, int notches)
{
    const QPointF at = QRectF(control->rect()).center();
    QWheelEvent tick(at, control->mapToGlobal(at), QPoint(), QPoint(0, notches * QWheelEvent::DefaultDeltasPerStep),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(control, &tick);
}
} // namespace

// Every companion page's settings pane, in a scrolling column as the pages show it: the
// wheel passing over its drop-downs, spin boxes and sliders, none of them focused, stores
// nothing.
class PaneWheelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ViewTestLook::apply();
        m_app = std::make_unique<AppModelFixture>();
        m_app->makeModel();
        m_settings = std::make_unique<AppSettings>(SettingsSecrets::fromStore(*m_app->store),
                                                   m_app->folder.path() + QStringLiteral("/settings"));
        m_settings->save();
    }
    void cleanupTestCase()
    {
        m_settings.reset();
        m_app.reset();
    }

    void wheelStoresNothing_data()
    {
        QTest::addColumn<QString>("pageId");
        for (const PageInfo &page : PageCatalogue::all()) {
            if (page.pane)
                QTest::newRow(qPrintable(page.id)) << page.id;
        }
    }
    void wheelStoresNothing()
    {
        QFETCH(QString, pageId);
        // The page's list beside the pane holds the focus, as after a click on a page in it.
        QWidget page;
        auto *list = new QLineEdit;
        auto *column = new QScrollArea;
        auto *layout = new QVBoxLayout(&page);
        layout->addWidget(list);
        layout->addWidget(column);
        column->setWidgetResizable(true);
        column->setWidget(PageCatalogue::find(pageId)->pane(ModelBinding::paneContext(m_app->model(), *m_settings, pageId)));
        page.resize(560, 300);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        list->setFocus(Qt::MouseFocusReason);
        const QString file = m_app->folder.path() + QStringLiteral("/settings/") + QLatin1String(AppSettings::fileName);
        const QByteArray stored = Fixture::read(file);
        QVERIFY(!stored.isEmpty());

        for (QWidget *control : column->widget()->findChildren<QWidget *>()) {
            if (!WheelFocusGuard::guards(control))
                continue;
            QVERIFY2(!control->hasFocus(), qPrintable(control->accessibleName()));
            // Down and back up: a control that took both ticks would store its first value
            // again, so the file is read after each.
            for (const int notches : {-1, 1}) {
                paneWheel(control, notches);
                QVERIFY2(Fixture::read(file) == stored, qPrintable(control->accessibleName()));
            }
        }
    }

private:
    std::unique_ptr<AppModelFixture> m_app;
    std::unique_ptr<AppSettings> m_settings;
};

QUILLMOR_TEST(PaneWheelTest)
#include "PaneWheelTest.moc"
