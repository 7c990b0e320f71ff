#pragma once

#include "views/library/LibraryRow.h"

#include <QHash>
#include <QListView>
#include <QTimer>

#include <optional>

class IconLoader;
class LibraryListModel;
class LibraryRowDelegate;

// A library's list: its lines through LibraryListModel, painted by LibraryRowDelegate. The
// page owns the selection: it passes it in, and hears the user's choice through
// rowChosen. The selection stays on its id when the lines change. The busy row's spinner
// turns only while a row is busy and the list is on screen.
class LibraryList : public QListView
{
    Q_OBJECT
public:
    explicit LibraryList(QWidget *parent = nullptr);

    // True when the lines changed.
    bool setItems(const QList<LibraryListItem> &items);
    const QList<LibraryListItem> &items() const;
    void setSelectedId(const std::optional<QString> &id);
    std::optional<QString> selectedId() const { return m_selectedId; }

    LibraryListModel *listModel() const { return m_model; }
    LibraryRowDelegate *rowDelegate() const { return m_delegate; }
    bool isSpinning() const { return m_spin.isActive(); }

Q_SIGNALS:
    void rowChosen(const QString &id);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applySelection();
    void updateSpinner();
    QImage pictureOf(const QUrl &url);

    LibraryListModel *m_model;
    LibraryRowDelegate *m_delegate;
    std::optional<QString> m_selectedId;
    bool m_applying = false;
    QTimer m_spin;
    QHash<QUrl, IconLoader *> m_loaders;
};
