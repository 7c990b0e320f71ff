#include "mainwindow/SheetPresenter.h"

#include "core/AppModel.h"
#include "mainwindow/ViewStates.h"
#include "mainwindow/bindings/ModelBinding.h"
#include "mainwindow/connect/ConnectByAddressSheet.h"
#include "mainwindow/connect/ConnectSheet.h"
#include "mainwindow/connect/PairingSheet.h"

SheetPresenter::SheetPresenter(AppModel &model, QWidget *window)
    : QObject(window)
    , m_model(model)
    , m_window(window)
{
    connect(&model, &AppModel::showingConnectChanged, this, &SheetPresenter::followConnect);
    connect(&model, &AppModel::showingAddIPChanged, this, &SheetPresenter::followAddress);
    connect(&model, &AppModel::pairingPromptChanged, this, &SheetPresenter::followPairing);
    followConnect();
    followAddress();
    followPairing();
}

ConnectSheet *SheetPresenter::connectSheet() const
{
    return m_connect;
}

ConnectByAddressSheet *SheetPresenter::addressSheet() const
{
    return m_address;
}

PairingSheet *SheetPresenter::pairingSheet() const
{
    return m_pairing;
}

namespace {
// How many sheets down from the main window: a sheet's parent is what it was opened on.
int depth(const QWidget *sheet)
{
    int hops = 0;
    for (const QWidget *w = sheet; w->parentWidget(); w = w->parentWidget())
        ++hops;
    return hops;
}
} // namespace

QWidget *SheetPresenter::topmost() const
{
    QWidget *top = m_window;
    int topDepth = 0;
    for (QDialog *sheet : {static_cast<QDialog *>(m_connect.data()), static_cast<QDialog *>(m_address.data()),
                           static_cast<QDialog *>(m_pairing.data())}) {
        if (sheet && sheet->isVisible() && depth(sheet) > topDepth) {
            top = sheet;
            topDepth = depth(sheet);
        }
    }
    return top;
}

void SheetPresenter::present(QDialog *sheet)
{
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open(): window-modal, and no nested event loop.
    sheet->open();
}

void SheetPresenter::dismiss(QDialog *sheet)
{
    // A sheet that the user is closing is hidden already.
    if (sheet && sheet->isVisible())
        sheet->done(QDialog::Rejected);
}

void SheetPresenter::followConnect()
{
    if (!m_model.showingConnect()) {
        dismiss(m_connect);
        return;
    }
    if (m_connect)
        return;
    m_connect = new ConnectSheet(topmost());
    ModelBinding::bindConnectView(*m_connect->view(), m_model);
    connect(m_connect, &QDialog::finished, this, [this] { m_model.setShowingConnect(false); });
    present(m_connect);
}

void SheetPresenter::followAddress()
{
    if (!m_model.showingAddIP()) {
        dismiss(m_address);
        return;
    }
    if (m_address)
        return;
    // A new sheet each time, so every opening starts with an empty field.
    m_address = new ConnectByAddressSheet(topmost());
    connect(m_address, &ConnectByAddressSheet::connectRequested, &m_model, &AppModel::addDiveVez);
    connect(m_address, &QDialog::finished, this, [this] { m_model.setShowingAddIP(false); });
    present(m_address);
}

void SheetPresenter::followPairing()
{
    if (!m_model.pairingPrompt()) {
        if (m_pairing)
            m_pairing->finish();
        return;
    }
    if (m_pairing) {
        m_pairing->refresh();
        return;
    }
    m_pairing = new PairingSheet(topmost());
    PairingSheet *sheet = m_pairing;
    sheet->setSource([this] { return ViewStates::pairing(m_model); });
    connect(&m_model, &AppModel::pairingStartedAtChanged, sheet, &PairingSheet::refresh);
    // Dismissing the sheet clears the prompt; the model clears it first when it ends the attempt.
    connect(sheet, &QDialog::finished, this, [this] { m_model.setPairingPrompt(std::nullopt); });
    present(sheet);
}
