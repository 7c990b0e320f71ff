/*
 * A QListView over a LibraryListModel, painted by LibraryRowDelegate. The page supplies the items
 * and the selected id, and applySelection finds the row with that id again after every change. A
 * currentChanged handler reports only the user's moves as rowChosen, and uses m_applying to skip
 * the list's own updates. A timer steps the delegate's spinner while some row is busy and the view
 * is visible. Row icons come from per-URL IconLoaders that are created on first request.
 */
#include "views/library/LibraryList.h"

#include "appicons/IconLoader.h"
#include "views/library/LibraryListModel.h"
#include "views/library/LibraryRowDelegate.h"

#include <QItemSelectionModel>

namespace {
// An animation frame, not a wait.
constexpr int kLibrarySpinFrameMs = 80;
// Icon loaders kept per list; beyond this the oldest addresses are simply fetched again.
constexpr int kLibraryMaxLoaders = 600;
} // namespace

LibraryList::LibraryList(QWidget *parent)
    : QListView(parent)
    , m_model(new LibraryListModel(this))
    , m_delegate(new LibraryRowDelegate([this](const QUrl &url) { return pictureOf(url); }, this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setMouseTracking(true);
    m_spin.setInterval(kLibrarySpinFrameMs);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // The step runs from 0 to spinnerSteps - 1 and wraps back to 0. The whole viewport is
        // repainted so every busy row advances.
        m_delegate->setSpinnerStep((m_delegate->spinnerStep() + 1) % LibraryRowDelegate::spinnerSteps);
        viewport()->update();
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        // Skips changes made by applySelection and moves to no row. Items with an empty IdRole,
        // meaning non-row items, are skipped below.
        if (m_applying || !current.isValid())
            return;
        const QString id = current.data(LibraryListModel::IdRole).toString();
        if (id.isEmpty())
            return;
        // m_selectedId is stored before the signal, so a page that echoes the same id back through
        // setSelectedId hits its early return.
        m_selectedId = id;
        Q_EMIT rowChosen(id);
    });
}

bool LibraryList::setItems(const QList<LibraryListItem> &items)
{
    const bool changed = m_model->setItems(items);
    if (changed) {
        // A model reset drops the current index, so the selection is applied again only when the
        // items really changed.
        applySelection();
        updateSpinner();
    }
    return changed;
}

const QList<LibraryListItem> &LibraryList::items() const
{
    return m_model->items();
}

void LibraryList::setSelectedId(const std::optional<QString> &id)
{
    // Returns early when the id is unchanged and either it is empty or the current index is
    // already on its row. If the row has moved or reappeared, the selection is applied again.
    if (id == m_selectedId && (!id || currentIndex() == m_model->indexOf(*id)))
        return;
    m_selectedId = id;
    applySelection();
}

void LibraryList::applySelection()
{
    m_applying = true;
    const QModelIndex index = m_selectedId ? m_model->indexOf(*m_selectedId) : QModelIndex();
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        // A hidden selection stays the page's; the list just shows none.
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    m_applying = false;
}

void LibraryList::updateSpinner()
{
    // Spins only while a row is busy and the list is visible. showEvent and hideEvent call this
    // again when visibility changes.
    if (m_model->hasBusyRow() && isVisible())
        m_spin.start();
    else
        m_spin.stop();
}

void LibraryList::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    updateSpinner();
}

void LibraryList::hideEvent(QHideEvent *event)
{
    QListView::hideEvent(event);
    m_spin.stop();
}

QImage LibraryList::pictureOf(const QUrl &url)
{
    IconLoader *loader = m_loaders.value(url);
    if (!loader) {
        // Once the cap is reached, every loader is deleted at once, not just one, and later
        // requests start new loads.
        if (m_loaders.size() >= kLibraryMaxLoaders) {
            qDeleteAll(m_loaders);
            m_loaders.clear();
        }
        loader = new IconLoader(this);
        m_loaders.insert(url, loader);
        // Repaints the viewport when an image arrives, so the delegate's next pictureOf call
        // returns the loaded picture.
        connect(loader, &IconLoader::imageChanged, viewport(), qOverload<>(&QWidget::update));
        loader->load(url);
    }
    return loader->image();
}
