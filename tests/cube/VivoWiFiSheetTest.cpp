/*
 * Checks the sheet that sends Wi-Fi settings to a cube: a VivoWiFiSheet for the scene's cube
 * serial, built from CubePages::wifiSheet. It covers the prefill from the cube area's last read,
 * the rule for when sending is allowed, Return and Escape, the saved networks the store keeps
 * under the bar serial, and forgetting them. It also covers CubePages::followWiFiSheet, which
 * opens and closes the sheet from the cube area's showingVivoWiFi flag. A send goes through the
 * model to the scene's bar, whose stored wifiConfig value is decoded back. WireLogCapture collects
 * the wire log so the test can check that the password appears in it neither as plain text nor as
 * Base64.
 */
#include "CubeScene.h"

#include "core/AppModel.h"
#include "cube/pages/VivoWiFiSheet.h"
#include "mainwindow/Screenshot.h"
#include "mainwindow/bindings/CubePages.h"
#include "protocol/Proto.h"
#include "support/AppModelTestAccess.h"
#include "support/AreaTestAccess.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "support/WireLogCapture.h"
#include "views/FormSection.h"
#include "views/rows/RemoveMark.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Saved networks are stored under the bar serial, while the sheet itself is keyed by the cube
// serial.
QString wifiSheetBarSerial()
{
    return QString::fromLatin1(CubeScene::barSerial);
}

QString wifiSheetCubeSerial()
{
    return QString::fromLatin1(CubeScene::cubeSerial);
}

// The rows of the saved-networks section: shown title and symbol, in order.
QStringList wifiSheetRows(const VivoWiFiSheet &sheet)
{
    // Returns an empty list when the sheet has no saved section; otherwise each entry reads "shown
    // name | symbol accessible name", in findChildren order.
    QStringList rows;
    if (!sheet.savedSection())
        return rows;
    for (QWidget *row : sheet.savedSection()->findChildren<QWidget *>(QStringLiteral("savedNetwork"))) {
        rows << row->findChild<QLabel *>(QStringLiteral("networkName"))->text() + QStringLiteral(" | ")
                    + row->findChild<QLabel *>(QStringLiteral("networkSymbol"))->accessibleName();
    }
    return rows;
}

// Matches on the row's accessibleName, which holds the raw SSID: the hotspot row is found by
// "AndroidAP_5G2" although it shows "DiveVez hotspot (AndroidAP_5G2)". Returns nullptr when no row
// matches.
QWidget *wifiSheetRow(const VivoWiFiSheet &sheet, const QString &ssid)
{
    for (QWidget *row : sheet.savedSection()->findChildren<QWidget *>(QStringLiteral("savedNetwork"))) {
        if (row->accessibleName() == ssid)
            return row;
    }
    return nullptr;
}

} // namespace

class VivoWiFiSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }

    // The "never read" row stores std::nullopt under the cube's serial, which stands for a failed
    // last read, so both fields stay empty.
    void prefillsFromTheCubesNetwork_data()
    {
        QTest::addColumn<bool>("known");
        QTest::newRow("last read names a network") << true;
        QTest::newRow("never read") << false;
    }
    void prefillsFromTheCubesNetwork()
    {
        QFETCH(bool, known);
        CubeScene scene;
        AppModel &model = scene.model();
        CubeArea::ModuleWiFiMap read;
        // The entry for another cube must be ignored; the sheet uses only the entry keyed by its
        // own serial.
        read.insert(QStringLiteral("OTHERCUBE"), DiveVezSession::ModuleWiFi{QStringLiteral("Elsewhere"), QStringLiteral("x")});
        if (known)
            read.insert(wifiSheetCubeSerial(), DiveVezSession::ModuleWiFi{QStringLiteral("Home"), QStringLiteral("s3cret")});
        else
            read.insert(wifiSheetCubeSerial(), std::nullopt); // the last read failed
        CubeAreaTestAccess::storeVivoWiFi(model.cube(), read);
        VivoWiFiSheet sheet(wifiSheetCubeSerial(), CubePages::wifiSheet(model, wifiSheetCubeSerial()));
        QCOMPARE(sheet.ssidField()->text(), known ? QStringLiteral("Home") : QString());
        QCOMPARE(sheet.passwordField()->text(), known ? QStringLiteral("s3cret") : QString());
        QCOMPARE(sheet.passwordField()->echoMode(), QLineEdit::Password);
        // Send is enabled exactly when the prefill supplies a network name.
        QCOMPARE(sheet.sendButton()->isEnabled(), known);
        // Showing the password shows the same text in the same field.
        QLineEdit *field = sheet.passwordField();
        sheet.showPasswordToggle()->setChecked(true);
        QCOMPARE(sheet.passwordField(), field);
        QCOMPARE(field->echoMode(), QLineEdit::Normal);
        QCOMPARE(field->text(), known ? QStringLiteral("s3cret") : QString());
        sheet.showPasswordToggle()->setChecked(false);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
    }

    void sendNeedsMoreThanSpaces_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sendable");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("three spaces") << "   " << false;
        QTest::newRow("spaces and tabs") << " \t \t" << false;
        QTest::newRow("a line break counts") << " \n " << true;
        QTest::newRow("trailing space") << "Home " << true;
    }
    void sendNeedsMoreThanSpaces()
    {
        QFETCH(QString, typed);
        QFETCH(bool, sendable);
        // The static rule and the live button must agree for every row; only spaces and tabs count
        // as blank, so " \n " and "Home " are both sendable.
        QCOMPARE(VivoWiFiSheet::canSend(typed), sendable);
        CubeScene scene;
        VivoWiFiSheet sheet(wifiSheetCubeSerial(), CubePages::wifiSheet(scene.model(), wifiSheetCubeSerial()));
        sheet.ssidField()->setText(typed);
        QCOMPARE(sheet.sendButton()->isEnabled(), sendable);
    }

    // Return sends the name as typed; the area trims it, the cube gets it, the sheet closes
    // at once and keeps no password; the wire log never shows it.
    void returnSendsAsTypedAndCloses()
    {
        CubeScene scene;
        AppModel &model = scene.model();
        // Created before the sheet so every line logged during the send is captured.
        WireLogCapture wire;
        VivoWiFiSheet sheet(wifiSheetCubeSerial(), CubePages::wifiSheet(model, wifiSheetCubeSerial()));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.ssidField()->setText(QStringLiteral("Home "));
        sheet.passwordField()->setText(QStringLiteral("pa55-word-x"));
        QSignalSpy finished(&sheet, &QDialog::finished);
        sheet.ssidField()->setFocus();
        // finished must fire exactly once, with Accepted, right after the key, so the sheet closes
        // without waiting for the cube.
        QTest::keyClick(sheet.ssidField(), Qt::Key_Return);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QVERIFY(!sheet.isVisible());
        // The password field is cleared as soon as the sheet is accepted.
        QVERIFY(sheet.passwordField()->text().isEmpty());
        // The status line quotes the trimmed "Home", although "Home " was typed.
        QCOMPARE(model.statusLine(), QStringLiteral("Sending Wi-Fi “Home” to the cube…"));
        // Waits up to 10 s for the send to finish, then reads the wifiConfig value the bar holds
        // for the cube on Proto::deviceMain and decodes it.
        QTRY_VERIFY_WITH_TIMEOUT(!model.isWorking(), 10000);
        const std::optional<QJsonValue> written =
            scene.bar.propertyValue(wifiSheetCubeSerial(), Proto::deviceMain, Proto::Property::wifiConfig);
        QVERIFY(written);
        QCOMPARE(DiveVezSession::decodeWiFi(written->toString()),
                 (DiveVezSession::ModuleWiFi{QStringLiteral("Home"), QStringLiteral("pa55-word-x")}));
        const QString log = wire.lines().join(u'\n');
        // A non-empty log is required so that the absence checks below prove something; both the
        // raw password and its UTF-8 Base64 form are searched for.
        QVERIFY(!log.isEmpty());
        QVERIFY2(!log.contains(QStringLiteral("pa55-word-x")), qPrintable(log));
        QVERIFY(!log.contains(QString::fromLatin1(QStringLiteral("pa55-word-x").toUtf8().toBase64())));
    }

    void escapeClosesWithoutSending()
    {
        CubeScene scene;
        AppModel &model = scene.model();
        VivoWiFiSheet sheet(wifiSheetCubeSerial(), CubePages::wifiSheet(model, wifiSheetCubeSerial()));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.ssidField()->setText(QStringLiteral("Home"));
        sheet.passwordField()->setText(QStringLiteral("pw"));
        QSignalSpy finished(&sheet, &QDialog::finished);
        QTest::keyClick(sheet.ssidField(), Qt::Key_Escape);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        // A short wait lets any send that might have been queued start; then there must be no work
        // in progress and zero Wi-Fi writes.
        QTest::qWait(50);
        QVERIFY(!model.isWorking());
        QCOMPARE(scene.wifiWrites(), 0);
        QVERIFY(sheet.passwordField()->text().isEmpty());
    }

    void savedNetworksOfTheSelectedBar()
    {
        CubeScene scene;
        AppModel &model = scene.model();
        // Three networks are remembered for the bar; the expected list below is not in the order
        // they were remembered. The hotspot SSID gets its own title and the radiowaves symbol, and
        // the markup name stays literal text.
        model.store().rememberNetwork(wifiSheetBarSerial(), QStringLiteral("Home"), QStringLiteral("home-pw"));
        model.store().rememberNetwork(wifiSheetBarSerial(), QStringLiteral("AndroidAP_5G2"), QStringLiteral("ap-pw"));
        model.store().rememberNetwork(wifiSheetBarSerial(), QStringLiteral("<b>Cafe</b>"), QStringLiteral("c"));
        {
            VivoWiFiSheet sheet(wifiSheetCubeSerial(), CubePages::wifiSheet(model, wifiSheetCubeSerial()));
            QVERIFY(sheet.savedSection());
            QCOMPARE(wifiSheetRows(sheet), (QStringList{QStringLiteral("<b>Cafe</b> | wifi"),
                                                        QStringLiteral("DiveVez hotspot (AndroidAP_5G2) | dot.radiowaves.left.and.right"),
                                                        QStringLiteral("Home | wifi")}));
            for (QLabel *name : sheet.savedSection()->findChildren<QLabel *>(QStringLiteral("networkName")))
                QCOMPARE(name->textFormat(), Qt::PlainText);
            // "Use" replaces what was typed.
            sheet.ssidField()->setText(QStringLiteral("typed"));
            sheet.passwordField()->setText(QStringLiteral("typed-pw"));
            QWidget *row = wifiSheetRow(sheet, QStringLiteral("AndroidAP_5G2"));
            QVERIFY(row);
            // The row's QPushButton is "Use"; clicking it overwrites both typed fields with the
            // SSID and the stored password.
            QTest::mouseClick(row->findChild<QPushButton *>(), Qt::LeftButton);
            QCOMPARE(sheet.ssidField()->text(), QStringLiteral("AndroidAP_5G2"));
            QCOMPARE(sheet.passwordField()->text(), QStringLiteral("ap-pw"));
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            // The screenshot needs the sheet shown and exposed, and Screenshot::save must return a
            // non-empty result.
            QVERIFY(!Screenshot::save(&sheet, QStringLiteral("cube-wifi-sheet")).isEmpty());
        }
        // Saved networks belong to the bar: none listed without a selected bar.
        AppModelTestAccess::setSelectedSerial(model, std::nullopt);
        // With no bar selected, a newly built sheet has no saved section at all.
        VivoWiFiSheet sheet(wifiSheetCubeSerial(), CubePages::wifiSheet(model, wifiSheetCubeSerial()));
        QVERIFY(!sheet.savedSection());
    }

    // Cancel keeps the row; Forget removes it from the store, and the last one takes the
    // section with it.
    void forgettingAsksFirst()
    {
        CubeScene scene;
        AppModel &model = scene.model();
        model.store().rememberNetwork(wifiSheetBarSerial(), QStringLiteral("Home"), QStringLiteral("home-pw"));
        model.store().rememberNetwork(wifiSheetBarSerial(), QStringLiteral("Office"), QStringLiteral("office-pw"));
        VivoWiFiSheet sheet(wifiSheetCubeSerial(), CubePages::wifiSheet(model, wifiSheetCubeSerial()));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Clicks the row's RemoveMark and returns the sheet's pending question, or nullptr when
        // the row is missing, so QVERIFY fails instead of dereferencing null.
        const auto askAbout = [&sheet](const QString &ssid) -> QMessageBox * {
            QWidget *row = wifiSheetRow(sheet, ssid);
            if (!row)
                return nullptr;
            QTest::mouseClick(row->findChild<RemoveMark *>(), Qt::LeftButton);
            return sheet.forgetQuestion();
        };
        // A QPointer turns null once the box is deleted, so QTRY_VERIFY(!question) waits for the
        // box to close and be destroyed after a button is pressed.
        QPointer<QMessageBox> question = askAbout(QStringLiteral("Home"));
        QVERIFY(question);
        QCOMPARE(question->windowModality(), Qt::WindowModal);
        QCOMPARE(question->text(), QStringLiteral("Forget “Home”?"));
        QCOMPARE(question->informativeText(),
                 QStringLiteral("Quillmor forgets this network and its password. The cube stays on the network it is on."));
        CubeScene::messageButton(question, QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!question);
        // Cancel leaves two networks both in the store and in the sheet's own list.
        QCOMPARE(model.store().savedNetworks(wifiSheetBarSerial()).size(), 2);
        QCOMPARE(sheet.saved().size(), 2);

        question = askAbout(QStringLiteral("Home"));
        QVERIFY(question);
        CubeScene::messageButton(question, QStringLiteral("Forget"))->click();
        QTRY_VERIFY(!question);
        QCOMPARE(model.store().savedNetworks(wifiSheetBarSerial()),
                 (QList<Store::SavedNetwork>{{QStringLiteral("Office"), QStringLiteral("office-pw")}}));
        // After Forget, the rows are rebuilt and only Office remains.
        QCOMPARE(wifiSheetRows(sheet), QStringList{QStringLiteral("Office | wifi")});

        question = askAbout(QStringLiteral("Office"));
        QVERIFY(question);
        CubeScene::messageButton(question, QStringLiteral("Forget"))->click();
        QTRY_VERIFY(!question);
        QVERIFY(model.store().savedNetworks(wifiSheetBarSerial()).isEmpty());
        // Forgetting the last network removes the whole section, but the sheet stays open.
        QVERIFY(!sheet.savedSection());
        QVERIFY(sheet.isVisible());
    }

    // The sheet follows the cube area's flag both ways.
    void followsTheFlag()
    {
        CubeScene scene;
        AppModel &model = scene.model();
        QWidget host;
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The sheet is created as a child of host, which is why shown() finds it through
        // findChild; the lambda supplies the cube serial.
        CubePages::followWiFiSheet(model, &host, [] { return std::optional<QString>(wifiSheetCubeSerial()); });
        const auto shown = [&host] { return host.findChild<VivoWiFiSheet *>(); };
        QVERIFY(!shown());
        model.cube().setShowingVivoWiFi(true);
        QPointer<VivoWiFiSheet> sheet = shown();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->serial(), wifiSheetCubeSerial());
        // The model closes it.
        model.cube().setShowingVivoWiFi(false);
        QTRY_VERIFY(!sheet);
        // The user closes it.
        model.cube().setShowingVivoWiFi(true);
        sheet = shown();
        QVERIFY(sheet);
        // Cancel clears the flag at once, while the sheet's deletion happens later.
        sheet->cancelButton()->click();
        QVERIFY(!model.cube().showingVivoWiFi());
        QTRY_VERIFY(!sheet);
    }

    void nothingOpensWithoutACube()
    {
        CubeScene scene;
        AppModel &model = scene.model();
        QWidget host;
        // The lambda gives no serial, so raising the flag creates no sheet and the flag is set
        // back to false.
        CubePages::followWiFiSheet(model, &host, [] { return std::optional<QString>(); });
        model.cube().setShowingVivoWiFi(true);
        QVERIFY(!host.findChild<VivoWiFiSheet *>());
        QVERIFY(!model.cube().showingVivoWiFi());
    }
};

// The moc output included after this line is needed for the Q_OBJECT class declared in this file.
QUILLMOR_TEST(VivoWiFiSheetTest)
#include "VivoWiFiSheetTest.moc"
