/*
 * Places a sheet-mode ConnectView in a fixed-size dialog, takes the window title from the view's
 * title label, and turns the view's Done into reject.
 */
#include "mainwindow/connect/ConnectSheet.h"

#include "mainwindow/connect/ConnectView.h"

#include <QLabel>
#include <QVBoxLayout>

ConnectSheet::ConnectSheet(QWidget *parent)
    : QDialog(parent)
    , m_view(new ConnectView(true, this))
{
    setObjectName(QStringLiteral("connectSheet"));
    setWindowTitle(m_view->title()->text());
    setFixedSize(kSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view, &ConnectView::doneRequested, this, &QDialog::reject);
}
