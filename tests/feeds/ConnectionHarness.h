#pragma once

#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/connection/ConnectionFeed.h"
#include "support/FakeNetTools.h"
#include "support/LoopbackHttpStub.h"

#include <QHash>
#include <QTemporaryDir>

#include <memory>

// iputils' summaries as the fake ping prints them.
inline QByteArray connectionPingOutput(int received, const char *rtt)
{
    QByteArray text = "PING x (x) 56(84) bytes of data.\n\n--- x ping statistics ---\n10 packets transmitted, " + QByteArray::number(received)
                      + " received, " + QByteArray::number((10 - received) * 10) + "% packet loss, time 1803ms\n";
    if (rtt)
        text += QByteArray("rtt min/avg/max/mdev = ") + rtt + " ms\n";
    return text;
}

// A Connection feed over fake tools, a fake /proc and /sys, and web sites on the stub.
struct ConnectionHarness {
    FakeNetTools tools;
    LoopbackHttpStub sites;
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    QHash<QString, QString> secrets;
    QHash<QString, QString> pins; // the router's certificate pins
    bool wanted = true;
    ConnectionFeed::Seams seams;
    std::unique_ptr<ConnectionFeed> feed;

    ConnectionHarness()
    {
        SettingsSecrets none{[] { return std::optional<QString>(); },
                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        settings = std::make_unique<AppSettings>(none, folder.path());
        seams.tools = {tools.path(QStringLiteral("ping")), tools.path(QStringLiteral("traceroute")), tools.path(QStringLiteral("iw")),
                       tools.proc(), tools.sys()};
        const QStringList names{QStringLiteral("Microsoft 365"), QStringLiteral("Zoom"), QStringLiteral("Google"), QStringLiteral("GitHub"),
                                QStringLiteral("Apple")};
        for (const QString &name : names) {
            const QString path = u'/' + QString(name).remove(u' ');
            sites.route(path, LoopbackHttpStub::Answer{200, "text/html", {}, false, {}});
            seams.sites.append({name, sites.url(path)});
        }
        tools.route(FakeNetTools::defaultRoute(QStringLiteral("eth0"), QStringLiteral("192.168.1.1")));
        tools.wiredInterface(QStringLiteral("eth0"));
        tools.print(QStringLiteral("ping"), QStringLiteral("*"), connectionPingOutput(10, "1.0/2.0/3.0/0.5"));
        seams.loadPin = [this](const QString &name) { return pins.value(name); };
        seams.savePin = [this](const QString &name, const QString &value) { pins.insert(name, value); };
    }

    // No gateway and no resolver to ping: a step runs no tool but iw.
    void quiet(const QString &iface = QStringLiteral("eth0"))
    {
        tools.route(FakeNetTools::defaultRoute(iface, QStringLiteral("0.0.0.0")));
        seams.targets = {QStringLiteral("-"), QStringLiteral("-")};
    }

    ConnectionFeed &make()
    {
        FeedContext context;
        context.pageId = QStringLiteral("connection");
        context.settings = [this] { return settings.get(); };
        context.secret = [this](const QString &name) { return secrets.value(name); };
        context.setSecret = [this](const QString &name, const QString &value) { secrets.insert(name, value); };
        context.quickWanted = [this] { return wanted; };
        feed = std::make_unique<ConnectionFeed>(context, seams);
        return *feed;
    }

    // Starts the feed and waits for the end of its first step.
    void firstStep()
    {
        make().start();
        QTRY_VERIFY_WITH_TIMEOUT(feed->updatedAt(), 10000);
    }

    // The addresses pinged, in the order journalled.
    QStringList pinged() const
    {
        QStringList addresses;
        for (const QStringList &call : tools.calls(QStringLiteral("ping")))
            addresses.append(call.value(call.size() - 1));
        addresses.sort();
        return addresses;
    }
};
