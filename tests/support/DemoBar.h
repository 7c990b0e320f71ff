#pragma once

#include "support/FakeBar.h"
#include "support/FakeBarUploads.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class FakeAdb;

// A whole bar for the demo and for the tests that want one: it makes a FakeBar (and its
// upload endpoint) answer every request Quillmor sends, the way a bar does, from a state of
// its own that changes as it is asked to. Its pages are listed, saved and switched; its apps
// listed, installed and removed; its modules (a picture cube, a sense cube and a knob) listed,
// scanned and written, with their properties read and written; its screensaver read and
// written; uploads are stored by file name and listed back. Every connection is served
// beside the others, as a bar serves single operations beside the link.
//
// Lives on the bar's thread, as the bar's child; ask it only there.
class DemoBar : public QObject
{
    Q_OBJECT
public:
    static constexpr auto serial = "FAKEBAR1";
    static constexpr auto name = "Fake Bar";
    static constexpr auto version = "1.0.0";
    static constexpr auto cubeSerial = "VIVO0001";
    static constexpr auto senseSerial = "SENSE001";
    static constexpr auto knobSerial = "KNOB0001";
    // The page a bar has from its own app, which a publish replaces.
    static constexpr auto officialPageId = "official.photos";
    static constexpr auto officialPageName = "Photo Frame";

    // `uploads` may be null: a bar without its upload endpoint.
    DemoBar(FakeBar &bar, FakeBarUploads *uploads);
    // The bar and its endpoint outlive it in some tests: they fall silent.
    ~DemoBar() override;

    // Its discovery reply, as a bar that listens on `controlPort` of 127.0.0.1 sends it.
    static QByteArray discoveryReply(quint16 controlPort);
    // The debug bridge of this bar at `ip`: connected, its firewall, its home app, its
    // screen awake, the launcher's version and a presence tail that stays quiet.
    static void serveBridge(FakeAdb &adb, const QString &ip);

    // The page query goes unanswered while this is false (a bar too busy to list them).
    void setPagesAnswered(bool answered);

    // What it holds now.
    QJsonArray pages() const { return m_pages; }
    // The modules as a finished module search keeps them (the store's endpoints).
    QByteArray endpoints() const;
    QString shownPage() const { return m_shownPage; }
    // Every file uploaded, by name ("cover.png" of a page asset, "<serial>.tgz" of a cube
    // package), in the order of their first upload.
    QStringList uploadNames() const { return m_uploadOrder; }
    QByteArray upload(const QString &name) const { return m_uploads.value(name); }

Q_SIGNALS:
    // Something changed on the bar: a page saved or shown, an app, a module, an upload.
    void changed(const QString &what);

private:
    void serveConfig(FakeBarConnection &connection, const QJsonObject &frame);
    void serveApp(FakeBarConnection &connection, const QJsonObject &frame);
    void servePages();
    void serveModules();
    void fillProperties();
    FakeBarUploads::Reply store(const FakeBarUploads::Request &request);

    FakeBar &m_bar;
    QPointer<FakeBarUploads> m_uploadsEndpoint;
    QJsonArray m_pages;    // as saved: {"id", "name", ...}
    QString m_shownPage;
    QJsonArray m_apps;     // the app list's entries
    QJsonArray m_endpoints; // the modules as the gateway lists them
    QJsonObject m_screensaver;
    QMap<QString, QByteArray> m_uploads;
    QStringList m_uploadOrder;
    bool m_pagesAnswered = true;
};
