#pragma once

#include "core/NavItem.h"
#include "protocol/AttachedModule.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

class AppModel;
class AppSettings;
class QImage;
class QMainWindow;
class QWidget;

// The second process of the screenshot mode: shows the main window's pages, the settings
// tabs, the help topics, the people window and the connect sheet one after another, in a
// light and a dark palette, and writes a PNG of each to the output folder. Every wait is a
// timed suspension (through Timing), so the views and the application's own timers go on
// running meanwhile. Main thread.
class SnapshotRunner : public QObject
{
    Q_OBJECT
public:
    struct Page {
        NavItem page;
        QString slug;
    };
    struct Options {
        QString out;
        // Only the light pass's page pictures and its activity picture.
        bool quick = false;
    };

    SnapshotRunner(Options options, AppModel &model, AppSettings &settings, QObject *parent = nullptr);
    ~SnapshotRunner() override;

    // The pages to capture: those every bar has, and the module pages of the modules found.
    static QList<Page> pageList(const QList<AttachedModule> &modules);
    // Almost no bytes that are not 0 (sampled), or no pixels at all.
    static bool isBlank(const QImage &image);
    // Fusion's palette for the pass, with the inactive colours equal to the active ones, so
    // every window draws as the active one.
    static QPalette passPalette(bool dark);

    // The whole run; the result is the process's exit status.
    QCoro::Task<int> run();
    // Both catalogues of the vendor into the model, waited for at most 20 s, and their first
    // entries onto the bar; empty lists when they cannot be had in time. Part of run().
    QCoro::Task<> fetchCatalogue();
    const QStringList &written() const { return m_written; }
    QString summary() const;

private:
    QCoro::Task<bool> pass(bool dark);
    QCoro::Task<> captureWindow(QWidget *window, QSize size, const QString &name);
    QCoro::Task<> pause(double seconds);
    void capture(const QString &name, QWidget *widget);

    Options m_options;
    AppModel &m_model;
    AppSettings &m_settings;
    QPointer<QMainWindow> m_window;
    QList<Page> m_pages;
    QStringList m_written;
};
