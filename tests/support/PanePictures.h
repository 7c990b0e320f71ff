#pragma once

#include "mainwindow/Screenshot.h"
#include "support/ViewTestLook.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

// Pictures of a settings pane, light and dark, into the build folder's screenshots.
namespace PanePictures {

inline void save(QWidget *pane, const QString &name)
{
    pane->resize(560, pane->sizeHint().height());
    QApplication::setPalette(ViewTestLook::light());
    QVERIFY(!Screenshot::save(pane, name + QStringLiteral("-light")).isEmpty());
    QApplication::setPalette(ViewTestLook::dark());
    pane->setPalette(ViewTestLook::dark());
    QCoreApplication::processEvents();
    QVERIFY(!Screenshot::save(pane, name + QStringLiteral("-dark")).isEmpty());
    QApplication::setPalette(ViewTestLook::light());
    pane->setPalette(ViewTestLook::light());
    QCoreApplication::processEvents();
}

} // namespace PanePictures
